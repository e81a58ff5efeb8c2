#include "TfrmMain.h"

// Placeholders until the card operations land: each runs the frame with a
// work step that fails, so every button ends with the failure tone.

void TfrmMain::btnLinkClick()
{
    RunOperation(nullptr, [] { return false; });
}

void TfrmMain::btnCardClick()
{
    RunOperation(nullptr, [] { return false; });
}

void TfrmMain::btnReadClick()
{
    RunOperation(nullptr, [] { return false; });
}

void TfrmMain::btnWriteClick()
{
    RunOperation(nullptr, [] { return false; });
}

void TfrmMain::btnKeyClick()
{
    RunOperation(nullptr, [] { return false; });
}

void TfrmMain::btnPageReadClick()
{
    RunOperation(nullptr, [] { return false; });
}

void TfrmMain::btnMultiSectorClick()
{
    RunOperation(nullptr, [] { return false; });
}
