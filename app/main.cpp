#include "AlsaTone.h"
#include "ErrorBox.h"
#include "GuardedApplication.h"
#include "TfrmMain.h"

int main(int argc, char *argv[])
{
    GuardedApplication application(argc, argv);
    try {
        AlsaTone tone;
        TfrmMain frmMain(tone);
        frmMain.show();
        application.exec();
    } catch (...) {
        ShowCurrentException();
    }
    return 0;
}
