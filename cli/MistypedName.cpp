#include "cli/MistypedName.h"

#include <algorithm>

namespace kavrel::cli {

namespace {

// Edit distance counting a swap of two neighbours as one edit (--kyes, --keys).
int editDistance(const std::string &a, const std::string &b)
{
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = int(i);
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const int substitution = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The name nearest to the typed word, when one is within a third of its length (at least two edits).
std::string nearestName(const std::string &typed, const std::vector<std::string> &names)
{
    std::string nearest;
    int best = std::max(2, int(typed.size()) / 3) + 1;
    for (const std::string &name : names) {
        const int distance = editDistance(typed, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string unknownMessage(const std::string &what, const std::string &typed, const std::string &nearest)
{
    std::string message = "unknown " + what + " " + typed;
    if (!nearest.empty())
        message += "; did you mean " + nearest + "?";
    return message;
}

std::vector<std::string> subcommandNames(const CLI::App *level)
{
    std::vector<std::string> names;
    for (const CLI::App *sub : level->get_subcommands([](const CLI::App *) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

// Options fall through to the levels above, so all of them are known here.
const CLI::Option *knownOption(const CLI::App *level, const std::string &name)
{
    for (; level; level = level->get_parent()) {
        if (const CLI::Option *option = level->get_option_no_throw(name))
            return option;
    }
    return nullptr;
}

std::vector<std::string> optionNames(const CLI::App *level)
{
    std::vector<std::string> names;
    for (; level; level = level->get_parent()) {
        for (const CLI::Option *option : level->get_options()) {
            for (const std::string &name : option->get_lnames())
                names.push_back("--" + name);
        }
    }
    return names;
}

// The subcommands ("batch restore") below level that have an option of this
// name as their own.
void collectOwners(const CLI::App *level, const std::string &name, const std::string &path,
                   std::vector<std::string> &owners)
{
    for (const CLI::App *sub : level->get_subcommands([](const CLI::App *) { return true; })) {
        const std::string subPath = path.empty() ? sub->get_name() : path + " " + sub->get_name();
        if (sub->get_option_no_throw(name))
            owners.push_back(subPath);
        collectOwners(sub, name, subPath, owners);
    }
}

// Whether owner is the single command of which level is a kind: restore of
// batch restore.
bool singleOf(const std::string &owner, const std::string &level)
{
    const std::string tail = " " + owner;
    return level.size() > tail.size() && level.compare(level.size() - tail.size(), tail.size(), tail) == 0;
}

// An option typed where it does not belong, named with where it does:
// "--log belongs to batch restore and batch dump; write it after one of them".
// Typed after a subcommand whose namesake takes it, the user meant the
// subcommand typed: "--verbose here: it belongs to the single restore, not to
// batch restore (a batch prints one line a card)"; one that a subcommand
// leaves out on purpose says why.
std::optional<std::string> misplacedOptionMessage(const CLI::App &app, const std::string &name,
                                                  const std::string &levelPath,
                                                  const std::vector<LeftOutOption> &leftOut)
{
    std::vector<std::string> owners;
    collectOwners(&app, name, {}, owners);
    if (owners.empty())
        return std::nullopt;
    const std::string start = "unknown option " + name + " here: it belongs to ";
    const auto note = std::find_if(leftOut.begin(), leftOut.end(), [&](const LeftOutOption &option) {
        return option.subcommand == levelPath && option.option == name;
    });
    const std::string why = note != leftOut.end() ? " (" + note->why + ")" : std::string();
    const auto namesake = std::find_if(owners.begin(), owners.end(),
                                       [&levelPath](const std::string &owner) { return singleOf(owner, levelPath); });
    if (namesake != owners.end())
        return start + "the single " + *namesake + ", not to " + levelPath + why;
    std::string list = owners.front();
    for (size_t i = 1; i < owners.size(); ++i)
        list += (i + 1 == owners.size() ? " and " : ", ") + owners[i];
    if (!why.empty())
        return start + list + ", not to " + levelPath + why;
    return start + list + "; write it after " + (owners.size() == 1 ? "that subcommand" : "one of them");
}

bool takesPositionals(const CLI::App *level)
{
    const auto positionals = level->get_options([](const CLI::Option *option) { return option->get_positional(); });
    return !positionals.empty();
}

} // namespace

std::optional<std::string> MistypedNameMessage(const CLI::App &app, const std::vector<std::string> &args,
                                               const std::vector<LeftOutOption> &leftOut)
{
    const CLI::App *level = &app;
    std::string levelPath; // "batch restore"; empty at the program's level
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--")
            return std::nullopt;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const CLI::Option *option = knownOption(level, name);
            if (!option)
                return misplacedOptionMessage(app, name, levelPath, leftOut)
                    .value_or(unknownMessage("option", name, nearestName(name, optionNames(level))));
            if (equals == std::string::npos && option->get_items_expected_max() > 0)
                ++i;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-')
            continue;
        const auto subcommands = level->get_subcommands([](const CLI::App *) { return true; });
        const auto chosen = std::find_if(subcommands.begin(), subcommands.end(),
                                         [&arg](const CLI::App *sub) { return sub->check_name(arg); });
        if (chosen != subcommands.end()) {
            level = *chosen;
            levelPath += (levelPath.empty() ? "" : " ") + level->get_name();
            continue;
        }
        if (!subcommands.empty() && !takesPositionals(level))
            return unknownMessage("subcommand", arg, nearestName(arg, subcommandNames(level)));
    }
    return std::nullopt;
}

std::optional<std::string> NearSubcommandMessage(const CLI::App &level, const std::string &typed)
{
    const std::string nearest = nearestName(typed, subcommandNames(&level));
    if (nearest.empty())
        return std::nullopt;
    return unknownMessage("subcommand", typed, nearest);
}

} // namespace kavrel::cli
