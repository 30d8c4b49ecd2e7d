// phrasel-concord: makes a concordance from the command line the way the program does, and tells
// how long each stage took and how much memory the run needed.
//
//     phrasel-concord [options] -s WORD [-s WORD ...] TEXT...
//
// TEXT is a file or a folder (walked with its sub-folders, names matching --mask, "*.txt" unless
// told otherwise); --chosen reads a chosen-texts file or a plain list of file names. The search,
// context and exclusion words follow docs/search-syntax.md. With --request the words, the texts and
// the places to look at come from an inter-tool request file (docs/formats.md) instead. The settings in force are the user's
// (the settings file), changed only for this run by the few options below: the user's settings
// file is never written with them.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bench/driver_support.h"
#include "engine/conc_document.h"
#include "engine/file_processor.h"
#include "engine/line_display.h"
#include "engine/run_workers.h"
#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "shell/concordance_runs.h"
#include "shell/request_file.h"
#include "text/chosen_texts.h"
#include "text/entry_matcher_impl.h"
#include "text/html_entities.h"
#include "text/search_words.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"

namespace phrasel {
namespace {

using namespace driver;

namespace fs = std::filesystem;

// Turns a command line into a fresh run over texts or the reopening of a saved results file; both
// end in the same printing and writing steps. The command line is parsed and checked before the
// program services start. A fresh run first puts its changed settings in force, since the search
// words, tag lists and document are built after that, then gathers the texts, runs the document
// and prints its figures. Problems are told where they are found and travel up as false or an exit
// code, which becomes the exit code of the process.
constexpr const char* kProgram = "phrasel-concord";
// The process times are held in days, so each one is multiplied by this before printing: 0.0001 of
// a day is 8.64 s.
constexpr double kSecondsPerDay = 86400.0;
// Megabytes are decimal throughout: 5,000,000 bytes are reported as 5.0 MB, not 4.8.
constexpr double kBytesPerMB = 1e6;

// Exit codes: the run failed (a text could not be read, the output not written); the command line
// was wrong or gave nothing to search.
constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;
// The grid cell size a saved file records (the driver has no grid).
constexpr int32_t kSavedCellHeight = 20;
constexpr int32_t kSavedCellWidth = 100;

// The option names must agree with the table in ParseCommandLine, and the ranges and defaults
// named here with the checks there and with TOptions, since nothing ties this text to the code.
constexpr const char* kUsage =
    "usage: phrasel-concord [options] -s WORD [-s WORD ...] [TEXT ...]\n"
    "       phrasel-concord [options] --request FILE\n"
    "\n"
    "Makes a concordance of the search words in the texts and prints what the run found and how\n"
    "long it took. TEXT is a text file or a folder; folders are walked with their sub-folders.\n"
    "\n"
    "  -s, --search WORD    a search word or phrase (docs/search-syntax.md); several allowed;\n"
    "                       \"cat/dog\" searches for both\n"
    "  -c, --context WORD   keep only hits with this context word near them; several allowed\n"
    "  -x, --exclude WORD   drop hits with this word near them; several allowed\n"
    "      --chosen FILE    also take the texts of a chosen-texts file (a name ending in .txt\n"
    "                       is read as a plain list, one file name per line)\n"
    "      --mask MASK      names of the files taken from folders (default \"*.txt\"; several\n"
    "                       patterns separated by ';')\n"
    "      --chars N        characters of context kept per line\n"
    "      --limit N        lines wanted per search word\n"
    "      --threads N      threads that read and search texts (default: the machine's cores;\n"
    "                       1 reads every text on the main thread)\n"
    "      --horizons L,R   words to the left and right in which context and exclusion words\n"
    "                       count (0 to 50 each)\n"
    "      --out FILE       write the lines as text, each centred on its hit (UTF-16 with a\n"
    "                       byte-order mark)\n"
    "      --save FILE      save the concordance (with the lists computed) as a results file\n"
    "      --request FILE   run the request of another tool in FILE (an inter-tool request file,\n"
    "                       such as phrasel-wordlist --places --request writes): its words over\n"
    "                       its texts, at its places when it has them (no -s or TEXT with it)\n"
    "      --open FILE      open a saved concordance instead of a run and print it as a run's\n"
    "                       (with --print, --list, --out and --save)\n"
    "      --print N        print the first N lines (UTF-8), or the first N rows of --list\n"
    "      --list NAME      after the run, compute the list NAME (collocates, patterns,\n"
    "                       clusters, plot, timeline) with the settings in force and print\n"
    "                       its headings and first --print rows, tab-separated\n"
    "  -h, --help           show this text\n"
    "\n"
    "Without --chars, --limit and --horizons the settings in ~/.config/phrasel/settings.ini are used.\n"
    "Ctrl-C stops the run after the current step; the lines found so far are kept.\n";

// ---- Command line -------------------------------------------------------------------------------

struct TOptions {
    // The three word lists hold the arguments just as typed, in the order given. They are parsed
    // only in Run, by AddWords, because that needs the text settings.
    std::vector<std::string> search_words;
    std::vector<std::string> context_words;
    std::vector<std::string> exclusion_words;
    std::vector<std::string> texts;
    std::vector<std::string> chosen_files;
    // A second --mask replaces the first, unlike the word and text options, which add up.
    std::string mask = "*.txt";
    // An empty optional leaves the user's setting alone. Giving chars, limit or horizons makes
    // ApplyRunSettings work on a private copy of the settings.
    std::optional<int32_t> chars;
    std::optional<int32_t> limit;
    // Handed to SetRunThreads and not stored in the settings, so this option alone causes no
    // private copy. Unset, it is passed on as 0.
    std::optional<int32_t> threads;
    // Words to the left first, words to the right second.
    std::optional<std::pair<int32_t, int32_t>> horizons;
    std::string out;
    // A results file to write after the run, and one to open instead of a run.
    std::string save;
    // When this is set, Main opens the file and makes no run, whatever search words or texts were
    // given with it.
    std::string open;
    // An inter-tool request file to run instead of the search words and texts given.
    std::string request;
    // A derived list to compute and print after the run (empty: the lines are printed).
    std::string list;
    // With no --list, 0 prints no lines. With a --list, 0 still prints the heading row.
    int64_t print = 0;
    bool help = false;
};

// The derived lists --list can print.
constexpr const char* kListCollocates = "collocates";
constexpr const char* kListPatterns = "patterns";
constexpr const char* kListClusters = "clusters";
constexpr const char* kListPlot = "plot";
constexpr const char* kListTimeline = "timeline";

// The match is exact, capitals included. A name accepted here also needs its branch in
// PrintDerivedList, which otherwise returns false without a message.
bool IsKnownList(const std::string& name) {
    return name == kListCollocates || name == kListPatterns || name == kListClusters || name == kListPlot ||
           name == kListTimeline;
}

// False with a message on a wrong command line.
bool ParseCommandLine(int argc, char** argv, TOptions& options) {
    // Set by a lone "--"; from then on each argument is a text, so "-- -notes.txt" names the file
    // "-notes.txt".
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument and a single "-" are taken as texts too, not as options.
        if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
            options.texts.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        // Every other option takes a value: "--opt VALUE" or "--opt=VALUE".
        std::string name = arg;
        std::string value;
        bool has_value = false;
        // Only long options are split, and at their first "=", so "--search===cat==" gives the
        // value "==cat==". "-s=cat" keeps its whole text as the name and is refused as unknown.
        // has_value is kept apart from the value so that "--out=" means an empty value and does
        // not swallow the next argument.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // Each name here needs a branch in the chain below. One without a branch would be accepted
        // and its value dropped without a word.
        static const char* const kWithValue[] = {"-s",         "--search", "-c",     "--context", "-x",
                                                 "--exclude",  "--chosen", "--mask", "--chars",   "--limit",
                                                 "--horizons", "--out",    "--print",   "--list",  "--threads",
                                                 "--save",     "--open",   "--request"};
        // Checked before a value is looked for, so a misspelt option at the end of the line is
        // told as unknown, not as lacking a value.
        if (std::none_of(std::begin(kWithValue), std::end(kWithValue),
                         [&](const char* o) { return name == o; })) {
            PrintError("unknown option " + Quoted(arg) + " (see --help)");
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                PrintError("option " + name + " needs a value (see --help)");
                return false;
            }
            // The next argument is taken whatever it looks like: "-s -x" searches for "-x" and
            // does not start an exclusion option.
            value = argv[++i];
        }
        // Held in 64 bits so that the range is checked on the full number before it is narrowed to
        // the 32-bit options below.
        int64_t number = 0;
        if (name == "-s" || name == "--search") {
            options.search_words.push_back(value);
        } else if (name == "-c" || name == "--context") {
            options.context_words.push_back(value);
        } else if (name == "-x" || name == "--exclude") {
            options.exclusion_words.push_back(value);
        } else if (name == "--chosen") {
            options.chosen_files.push_back(value);
        } else if (name == "--mask") {
            options.mask = value;
        } else if (name == "--save" || name == "--out") {
            std::string problem;
            // The name is checked while parsing, so that a bad one is refused before a long run
            // and not after it. The call returns false when there is a problem.
            if (!OutputNameProblem(value, problem)) {
                PrintError(name + " wants the name of a file to write, but " + problem);
                return false;
            }
            (name == "--save" ? options.save : options.out) = value;
        } else if (name == "--open") {
            if (value.empty()) {
                PrintError("--open wants the name of a results file, not an empty text");
                return false;
            }
            options.open = value;
        } else if (name == "--request") {
            if (value.empty()) {
                PrintError("--request wants the name of a request file, not an empty text");
                return false;
            }
            options.request = value;
        } else if (name == "--list") {
            // Refused here, before any text is read, since the list itself is computed only after
            // the run.
            if (!IsKnownList(value)) {
                PrintError("--list wants the name of a list (collocates, patterns, clusters, plot, timeline), not " +
                           Quoted(value));
                return false;
            }
            options.list = value;
        } else if (name == "--chars") {
            // A line's search word sits at a 16-bit position inside it.
            if (!ParseNumber(value, kFewestLineCharacters, kMostLineCharacters, number)) {
                // The limits are spelled out in this message and in the usage text, while the
                // check uses the constants; a change of the constants must reach all of them.
                PrintError("--chars wants a number of characters from 10 to 32000, not " + Quoted(value));
                return false;
            }
            options.chars = static_cast<int32_t>(number);
        } else if (name == "--limit") {
            if (!ParseNumber(value, 1, INT32_MAX, number)) {
                PrintError("--limit wants a number of lines from 1 up, not " + Quoted(value));
                return false;
            }
            options.limit = static_cast<int32_t>(number);
        } else if (name == "--threads") {
            if (!ParseNumber(value, 1, 1024, number)) {
                PrintError("--threads wants a number of threads from 1 to 1024, not " + Quoted(value));
                return false;
            }
            options.threads = static_cast<int32_t>(number);
        } else if (name == "--print") {
            if (!ParseNumber(value, 0, INT32_MAX, number)) {
                PrintError("--print wants a number of lines, not " + Quoted(value));
                return false;
            }
            options.print = number;
        } else if (name == "--horizons") {
            const size_t comma = value.find(',');
            int64_t left = 0;
            int64_t right = 0;
            // The missing comma is tested first because npos + 1 wraps to 0, which would make the
            // second substr return the whole value. "5,3" gives left 5 and right 3. Only the first
            // comma splits, so "5,3,1" hands "3,1" on as the right number.
            if (comma == std::string::npos || !ParseNumber(value.substr(0, comma), 0, kMostHorizonWords, left) ||
                !ParseNumber(value.substr(comma + 1), 0, kMostHorizonWords, right)) {
                PrintError("--horizons wants two numbers of words from 0 to 50 as L,R, not " + Quoted(value));
                return false;
            }
            options.horizons = std::make_pair(static_cast<int32_t>(left), static_cast<int32_t>(right));
        }
    }
    return true;
}

// ---- Settings for this run only -----------------------------------------------------------------

// A copy of the user's settings and hand-over files in a private folder of its own, installed as
// the settings library for this run, so that the run's options never reach the user's files.
// Removed again at the end.
class TRunSettings {
public:
    TRunSettings() = default;
    // Not copyable, because the destructor deletes the folder and a second owner would delete it
    // under the first.
    TRunSettings(const TRunSettings&) = delete;
    TRunSettings& operator=(const TRunSettings&) = delete;
    // An empty folder name means that Install made nothing, so the library in force is left as it
    // is.
    ~TRunSettings() {
        if (fFolder.empty())
            return;
        // The private library is taken out before the files it was given are deleted.
        InstallSettingsLibrary(nullptr);
        // The error_code form reports a failed removal instead of throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(fFolder, ec);
    }

    // False with *error saying why.
    bool Install(std::string& error) {
        // An empty name is the sign that no temporary folder can be had.
        const UnicodeString temp = TempFolder();
        if (temp.empty()) {
            error = "the private temporary folder can't be used";
            return false;
        }
        // mkdtemp writes the unique ending over the six X's in place, which is why it gets the
        // string's own buffer and why pattern is the folder's real name afterwards.
        std::string pattern = (PathFromUnicode(temp) / "concord-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = pattern + ": can't make a folder: " + std::strerror(errno);
            return false;
        }
        // Stored as soon as the folder exists, so that the destructor also removes it when one of
        // the copies below fails.
        fFolder = pattern;
        const UnicodeString settings = UnicodeFromPath(fFolder / "settings.ini");
        const UnicodeString handover = UnicodeFromPath(fFolder / "handover.ini");
        // Both copies are complete before the library is replaced. A failure here leaves the
        // former library in force, and the caller gives up the run.
        if (!CopyIfThere(SettingsFileName(), settings, error) ||
            !CopyIfThere(HandOverFileName(), handover, error))
            return false;
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(settings, handover));
        return true;
    }

private:
    // A file that isn't there counts as copied: the private folder then simply has none either.
    // Only a failed read or write returns false, with its reason in error.
    static bool CopyIfThere(const UnicodeString& from, const UnicodeString& to, std::string& error) {
        if (!DriveAndFileExist(from))
            return true;
        std::string bytes;
        UnicodeString why;
        if (!ReadWholeFile(from, bytes, &why) || !WriteFileAtomically(to, bytes, &why)) {
            error = N(why);
            return false;
        }
        return true;
    }

    // Empty until Install has made the folder; the destructor takes that as having nothing to
    // undo.
    fs::path fFolder;
};

// ---- Start-up and shutdown ----------------------------------------------------------------------

// The start-up duties of the program, in their order; shutdown undoes them.
class TProgramServices {
public:
    // The problem handler comes first, so that trouble met while the settings are first read is
    // already told to the user. The reference receives a plain pointer to the dialog service,
    // whose ownership goes to SetDialogService; it must not be used once this object is gone.
    explicit TProgramServices(TTerminalDialogService*& dialogs) {
        SetSettingsProblemHandler([](UnicodeStringView problem) { PrintError(N(problem)); });
        // The first run makes the user's settings file; the user is told where it is.
        const UnicodeString settings_file = SettingsFileName();
        // Noted before SetupTokbufSharing, because the message below rests on the difference:
        // absent before and there afterwards means that the file was just made.
        const bool had_settings = DriveAndFileExist(settings_file);
        SetupTokbufSharing(kToolConcordance);
        if (!had_settings && DriveAndFileExist(settings_file))
            PrintError("made the settings file " + N(settings_file) +
                       " with the default settings (edit it to change them)");
        // Logging is switched on only here because both its values come from the settings set up
        // above.
        SetLoggingOn(GetLogging());
        SetLogFilename(GetLogFilename());
        InstallStopOnInterrupt();
        auto service = std::make_unique<TTerminalDialogService>();
        // The pointer has to be taken before the move, which leaves the local unique_ptr null.
        dialogs = service.get();
        SetDialogService(std::move(service));
        InitialiseHeadingsTable();
        UnicodeString error;
        // False with an empty error is passed over in silence; only a failure that carries a text
        // is printed, and start-up goes on either way.
        if (!LoadUserHtmlEntities(&error) && !error.empty())
            PrintError(N(error));
        InstallSearchWordEntryMatcher();
        InstallLineReReadHook();
        InstallLineDisplayHook();
    }
    // Runs after Run or Open has returned, so the document and any private settings are gone by
    // the time the dialog service and the problem handler are taken away. Logging is closed last.
    ~TProgramServices() {
        FreeHeadingsTable();
        SetYieldHook({});
        SetDialogService(nullptr);
        SetSettingsProblemHandler({});
        LogUnitsQuit();
    }
    TProgramServices(const TProgramServices&) = delete;
    TProgramServices& operator=(const TProgramServices&) = delete;
};

// Parses each typed word into items. False with a message when one gives nothing to search for;
// warns of what the user may not have meant (an unclosed quote, alternatives merged).
bool AddWords(const std::vector<std::string>& words, const char* what, TBaseSearchItems& items) {
    for (const std::string& word : words) {
        // Compared with the count afterwards, this shows a word that was accepted but added no
        // item.
        const int32_t before = items.Count();
        // An odd number of quotes means that one is unpaired. This only warns, and the word is
        // still added below.
        if (std::count(word.begin(), word.end(), '"') % 2 != 0)
            PrintError("warning: " + std::string(what) + " " + Quoted(word) +
                       " has a double quote that is not closed; it is searched for as an ordinary character");
        const bool taken = items.AddASearchWord(UTF8ToUnicode(word));
        // A refusal without a problem text is read as a repeated word; otherwise the list's own
        // message is shown.
        if (!taken) {
            PrintError(items.LastProblem().empty() ? std::string(what) + " " + Quoted(word) + " is given twice"
                                                   : N(items.LastProblem()));
            return false;
        }
        // Merging is only a warning, since what the user asked for is still searched. The
        // conditions inside choose singular or plural wording.
        if (items.LastMerged() > 0)
            PrintError("warning: " + std::string(what) + " " + Quoted(word) + ": " +
                       Grouped(items.LastMerged()) +
                       (items.LastMerged() == 1 ? " alternative searches" : " alternatives search") +
                       " for what another one does and " + (items.LastMerged() == 1 ? "was" : "were") +
                       " merged into it");
        // Two cases end the run here: the word added no item at all, or at least one of its
        // alternatives was dropped. With "cat/dog", losing one alternative is therefore enough to
        // stop, even though the other could be searched.
        if (items.Count() == before || items.LastDropped() > 0) {
            PrintError(std::string(what) + " " + Quoted(word) +
                       (items.Count() == before ? std::string() : ": an alternative of it") +
                       " leaves nothing to search for (see docs/search-syntax.md)");
            return false;
        }
    }
    return true;
}

// The concordance settings changed by the options, for this run only.
bool ApplyRunSettings(const TOptions& options, std::optional<TRunSettings>& run_settings) {
    // The options that live in the settings record. The thread count is not among them, because
    // Run passes it on directly.
    const bool changes = options.chars || options.limit || options.horizons ||
                         !options.context_words.empty() || !options.exclusion_words.empty();
    // With nothing to change no copy is made, and the run reads the user's own settings.
    if (!changes)
        return true;
    // The object is made in the caller's optional, so the private settings stay in force for as
    // long as Run keeps it, and a failed Install is cleaned up when Run returns.
    run_settings.emplace();
    std::string error;
    if (!run_settings->Install(error)) {
        PrintError("can't keep this run's settings apart: " + error);
        return false;
    }
    TConcSettingsRec32 settings;
    // The whole record is read, changed in a few fields and written back, so that the settings not
    // named on the command line keep the user's values. This has to follow Install: before it,
    // SetConcSaveRec would write to the user's own settings.
    GetConcSaveRec(settings);
    if (options.chars)
        settings.SetCharactersToSaveOnDisk(static_cast<uint16_t>(*options.chars));
    if (options.limit)
        settings.Setentries_wanted(*options.limit);
    // Both numbers were limited by kMostHorizonWords while parsing, so they fit the 16-bit fields.
    if (options.horizons) {
        settings.Setcontext_horizons(kHorizonLeft, static_cast<int16_t>(options.horizons->first));
        settings.Setcontext_horizons(kHorizonRight, static_cast<int16_t>(options.horizons->second));
    }
    // Context and exclusion words given are meant to be tested.
    if (!options.context_words.empty() && settings.context_flag() == 0)
        settings.Setcontext_flag(1);
    // Unlike the context flag above, which keeps a non-zero value that the user has set, this is a
    // plain on or off.
    if (!options.exclusion_words.empty())
        settings.Setexclusion_flag(true);
    SetConcSaveRec(settings);
    return true;
}

// A line as a terminal shows it: width characters with the hit in the middle, line breaks and
// tabs as spaces, never cutting a surrogate pair.
UnicodeString KeyWordInContext(const TPhraselEntryRec& line, int32_t width) {
    const UnicodeString text = line.conc_line.ToString();
    const int32_t length = static_cast<int32_t>(text.size());
    // Start and end are clamped to the text, so a position or length that reaches beyond the line
    // can't lead to an index outside it.
    const int32_t hit_start = std::clamp<int32_t>(line.midpoint, 0, length);
    const int32_t hit_end = std::clamp<int32_t>(hit_start + line.hit_characters, hit_start, length);
    // The columns before the hit. With width 20 and a hit of 3 characters at position 10 of a
    // 28-character line, left is 8, from is 2 and to is 22, which makes 20 characters. A hit wider
    // than width gives left 0 and is shown whole, so the result is then longer than width.
    const int32_t left = std::max(0, (width - (hit_end - hit_start)) / 2);
    int32_t from = std::max(0, hit_start - left);
    int32_t to = std::min(length, hit_end + std::max(0, width - left - (hit_end - hit_start)));
    // The bounds check comes first because to may equal length, where there is no character to
    // look at.
    const auto low_surrogate = [&](int32_t i) {
        return i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    };
    // The window would start on the second half of a pair, so that half is left out. The padding
    // below grows by one to match, and the hit stays in its column.
    if (low_surrogate(from))
        ++from;
    // to is the first position not shown. If a second half stands there, its first half is the
    // last character shown, so that one is dropped as well.
    if (low_surrogate(to))
        --to;
    // Blanks stand in for text missing before the hit, so that the hits of successive lines align.
    // With width 20 and a hit of 5 characters at position 4, left is 7 and from is 0, which gives
    // 3 blanks.
    UnicodeString shown(static_cast<size_t>(std::max(0, left - (hit_start - from))), u' ');
    for (int32_t i = from; i < to; ++i)
        shown += text[i] < u' ' ? u' ' : text[i];
    return shown;
}

// ---- Derived lists --------------------------------------------------------------------------------

// A cell as the grid shows it, on one line: texts with their prefix and suffix, numbers with the
// heading's decimals (no thousands separators, so that a count can be compared as it stands).
std::string CellText(const drawgrid_data_rec& d) {
    UnicodeString text;
    switch (d.kind) {
    case kCellText:
        text = d.prefix + d.text + d.suffix;
        break;
    case kCellNumber:
    case kCellDecimals:
        // Numbers return at once, as they need no cleaning of control characters; a plain number
        // is shown with 0 decimals.
        return Fixed(d.value, d.kind == kCellDecimals ? d.heading.decimals() : 0);
    case kCellPlot: {
        // The hit positions, blank-separated.
        std::string positions;
        if (d.plot_data)
            for (const TV2GeneralPlotDataRec& item : *d.plot_data)
                positions += (positions.empty() ? "" : " ") + std::to_string(item.position);
        return positions;
    }
    case kCellJulianDate:
        text = d.julian_date == 0 ? UnicodeString(u"??")
                                  : JulianToStringRemovingConst(d.heading.date_basis(), d.julian_date);
        break;
    case kCellTimeline:
        // The chart as its periods: "label:hits" each, separated by spaces.
        if (d.timeline)
            for (int32_t k = 0; k < static_cast<int32_t>(d.timeline->period_counts.size()); ++k) {
                if (k > 0)
                    text += u' ';
                // The label is worked out from the period's index, the start date and the unit, as
                // the counts carry no label here.
                text += JulianDateStrFromTimelineData(k, d.timeline->start_date, d.timeline->period_unit) + u":" +
                        IntText(static_cast<int64_t>(d.timeline->period_counts[static_cast<size_t>(k)].hits));
            }
        break;
    // Any other kind gives an empty cell. The column still gets its tab, so the cells after it
    // stay under their headings.
    default:
        break;
    }
    // A tab or line break inside a cell would look like a new column or row of the output, so
    // every character below a space becomes a space.
    for (char16_t& c : text)
        if (c < u' ')
            c = u' ';
    return N(text);
}

// The visible columns of the list: the heading row, then the first rows, tab-separated.
void PrintListRows(TQBBaseDataClass& list, int64_t rows) {
    TGridHeaderList& headings = list.GridHeadings();
    // The overall rows of a list are grid rows too.
    const int64_t shown = std::min<int64_t>(rows, static_cast<int64_t>(list.Count()) + list.OverallCount());
    // Grid row 0 is the heading row, hence <=: the loop prints one line more than shown. With 5
    // rows asked for, 3 entries and 1 overall row, shown is 4 and five lines come out.
    for (int64_t grid_row = 0; grid_row <= shown; ++grid_row) {
        std::string line;
        bool first = true;
        for (int32_t col = 0; col < headings.Count(); ++col) {
            if (!headings.GetHeading(col).visible())
                continue;
            // Set anew for each column, so that a change made to it during one cell's call could
            // not carry over to the next cell.
            int32_t row = static_cast<int32_t>(grid_row);
            const drawgrid_data_rec d = list.DrawgridDataRec(col, row, list.BaseGridKind, true);
            // A flag and not col > 0, because the first columns may be hidden and the line must
            // not begin with a tab then.
            if (!first)
                line += '\t';
            line += CellText(d);
            first = false;
        }
        std::printf("%s\n", line.c_str());
    }
}

// Prints a derived list of the document; False with a message when it was not computed.
bool PrintComputedList(const char* name, bool computed, TQBBaseDataClass& list, int64_t rows) {
    // The caller asks for this state after its attempt to compute, so false means that the attempt
    // gave no list.
    if (!computed) {
        PrintError(std::string("the ") + name + " could not be computed (no lines, or the run was stopped)");
        return false;
    }
    // The figure counts the entries alone. Overall rows may still follow among the rows printed,
    // so there can be more rows than this number.
    std::printf("%s: %s\n", name, Grouped(list.Count()).c_str());
    PrintListRows(list, rows);
    return true;
}

// Computes the list named (unless the run's post-pass did) and prints it. False with a message
// when it could not be computed.
bool PrintDerivedList(T_WholePhraselHolder& document, const std::string& name, int64_t rows) {
    if (name == kListCollocates) {
        // A list that the run has already made is used as it is; the same test opens each branch
        // below. On an opened file it computes whatever the document does not report as computed.
        if (!document.CollocatesComputed())
            document.ComputeCollocates();
        return PrintComputedList(kListCollocates, document.CollocatesComputed(), *document.CollocateList(), rows);
    }
    if (name == kListPatterns) {
        if (!document.PatternsComputed())
            document.ComputePatterns();
        return PrintComputedList(kListPatterns, document.PatternsComputed(), *document.PatternsList(), rows);
    }
    if (name == kListClusters) {
        if (!document.ClustersComputed())
            document.ComputeClusters(false);
        return PrintComputedList(kListClusters, document.ClustersComputed(), *document.ClusterList(), rows);
    }
    if (name == kListPlot) {
        if (!document.PlotComputed())
            document.ComputePlot(false);
        // The plot does not go through PrintComputedList because its first line also says whether
        // an overall row is shown.
        if (!document.PlotComputed()) {
            PrintError("the plot could not be computed (no lines, or the run was stopped)");
            return false;
        }
        TConcPlotList& plot = *document.ConcPlotList();
        std::printf("plot: %s rows%s\n", Grouped(plot.Count()).c_str(),
                    plot.ShowingOverallLine() ? " and the overall row" : "");
        PrintListRows(plot, rows);
        return true;
    }
    if (name == kListTimeline) {
        if (!document.TimeLineComputed())
            document.ComputeTimeline();
        // Handled apart from the other lists because timelines can also be switched off in the
        // settings, which the message has to mention.
        if (!document.TimeLineComputed()) {
            PrintError("the timeline could not be computed (no lines, the run was stopped, or timelines are "
                       "off in the settings)");
            return false;
        }
        const TTimelineList& timeline = *document.TimeLineList();
        std::printf("timeline: %s rows, %s periods, %s texts without a date\n", Grouped(timeline.Count()).c_str(),
                    Grouped(timeline.OverallTimeLineEntry->data.periods).c_str(),
                    Grouped(timeline.UndatedTexts).c_str());
        PrintListRows(*document.TimeLineList(), rows);
        return true;
    }
    // Not reached for a name that passed IsKnownList, so no message is printed here.
    return false;
}

// ---- The run ------------------------------------------------------------------------------------

// The first --print lines, or the --list asked for; the exit code.
int PrintLinesAndList(T_WholePhraselHolder& document, const TOptions& options) {
    TConcordanceList& lines = document.ConcordanceList();
    // With --list the same number counts the rows of that list, so no lines are printed. Otherwise
    // it is capped by the lines there are, which also keeps it within the 32-bit row counter
    // below.
    const int64_t to_print = options.list.empty() ? std::min<int64_t>(options.print, lines.Count()) : 0;
    const int32_t width = document.Settings().CharactersForTextOnly();
    for (int32_t row = 0; row < to_print; ++row)
        std::printf("%s\n", N(KeyWordInContext(lines.Line(static_cast<int32_t>(row))->data(), width)).c_str());
    int exit_code = 0;
    // A list that can't be computed makes the exit code a failure, though the run itself may have
    // gone well.
    if (!options.list.empty() && !PrintDerivedList(document, options.list, options.print))
        exit_code = kExitRunFailed;
    // Pushes out what has been printed before the caller goes on to write files or report a
    // failure.
    std::fflush(stdout);
    return exit_code;
}

// --out and --save; False with a message when one could not be written.
bool WriteOutputs(T_WholePhraselHolder& document, const TOptions& options) {
    // Gathers both results: a failed --out does not keep --save from being tried.
    bool ok = true;
    if (!options.out.empty() && !document.SaveWholeListAsText(UnicodeFromPath(options.out))) {
        PrintError(N(document.LastError()));
        ok = false;
    }
    if (!options.save.empty()) {
        // The name printed is the one the document holds after saving, not the option as typed.
        if (document.SaveToFile(UnicodeFromPath(options.save), kSavedCellHeight, kSavedCellWidth))
            std::printf("saved: %s\n", N(document.SavedFilename()).c_str());
        else {
            PrintError(N(document.LastError()));
            ok = false;
        }
    }
    return ok;
}

// The search words as typed, wildcards and markers included, separated by slashes.
UnicodeString TypedSearchWords(const TBaseSearchItems& words) {
    // The words "cat" and "dog*" give "cat/dog*"; an empty list gives an empty text.
    UnicodeString all;
    for (int32_t i = 0; i < words.Count(); ++i) {
        if (i > 0)
            all += u'/';
        all += words.SearchWordPointer(i)->typed_in_widestr;
    }
    return all;
}

// Reads the request file: its items become the search words (a case-sensitive item as "==word=="),
// its texts (with their places when it has them) the texts to search; jumping := whether the run
// looks only at the places. 0, or the exit code after a message naming the file and the problem.
int ReadRequest(const std::string& file, TSearchWordItems& search_words, std::unique_ptr<TQBFileDetails>& texts,
                bool& jumping) {
    std::string bytes;
    UnicodeString why;
    // The request is set up as going from the word-list tool to the concordance tool.
    TTellPhraselList request(kToolWordList, kToolConcordance);
    if (!ReadWholeFile(UnicodeFromPath(file), bytes, &why)) {
        PrintError(N(why));
        return kExitRunFailed;
    }
    if (!ReadTellPhraselRequest(bytes, request, &why)) {
        PrintError(file + ": not a request that can be run: " + N(why));
        return kExitRunFailed;
    }
    // Refused before any word or text is taken over, so that the run can't quietly ignore a
    // condition of the request.
    if (request.inclusions.include_context_words()) {
        PrintError(file + ": a request with context words is run in the program's window, not here");
        return kExitUsage;
    }
    for (int32_t i = 0; i < request.Count(); ++i) {
        const TPhraselInfoRec& item = request.Item(i).data;
        const UnicodeString word = RequestItemSearchWord(item);
        // Each word keeps its own number of instances to find. A word that is refused only draws a
        // warning and the others go on, whereas AddWords ends the run for a typed one.
        if (!search_words.AddASearchWord(word, item.instances_to_find()))
            PrintError("warning: " + file + ": the request's word " + Quoted(N(word)) + " is not searched for: " +
                       (search_words.LastProblem().empty() ? std::string("it is given twice")
                                                           : N(search_words.LastProblem())));
    }
    // Reached with nothing when the request was empty or all its words were refused above.
    if (search_words.Count() == 0) {
        PrintError(file + ": the request has no word to search for");
        return kExitRunFailed;
    }
    // Texts gone since the request was written are left out, as the program leaves them out.
    if (request.TellPhraselStats) {
        const int32_t total = request.TellPhraselStats->Count();
        // If the request names 10 texts and 8 are still there, the warning speaks of 2 of 10.
        const int32_t there = request.TellPhraselStats->FilesStillExisting();
        if (there < total)
            PrintError("warning: " + file + ": " + Grouped(total - there) + " of the request's " + Grouped(total) +
                       " texts are not there any more; the others are searched");
    }
    // The caller takes ownership of the texts. Both a null result and an empty one mean that there
    // is nothing to search.
    texts = request.OtherToolRequestFiles();
    if (!texts || texts->FileCount() == 0) {
        PrintError(file + ": none of the request's texts is there to search (or it names none)");
        return kExitRunFailed;
    }
    jumping = request.inclusions.include_jumps();
    std::printf("request: %s (%s words, %s texts%s)\n", file.c_str(), Grouped(search_words.Count()).c_str(),
                Grouped(texts->FileCount()).c_str(), jumping ? ", at its places" : "");
    return 0;
}

int Run(const TOptions& options, TTerminalDialogService& dialogs) {
    // Declared first so that it is destroyed last: the private settings stay installed until the
    // document and all else in this function are gone.
    std::optional<TRunSettings> run_settings;
    if (!ApplyRunSettings(options, run_settings))
        return kExitUsage;

    // Read only after ApplyRunSettings, so that every value below comes from the settings of this
    // run.
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    const ignore_tag_type ignore_tags = IgnoreTagsOfTextSettings(text_settings);
    const uint32_t lcid = text_settings.LCID();
    // The three lists share one tag rule and one locale, so that search, context and exclusion
    // words are parsed alike. For a request this list is still empty after AddWords, and
    // ReadRequest fills it.
    TSearchWordItems search_words(ignore_tags, lcid, true);
    TContextWordItems context_words(ignore_tags, lcid, true);
    TExclusionWordItems exclusion_words(ignore_tags, lcid, true);
    if (!AddWords(options.search_words, "search word", search_words) ||
        !AddWords(options.context_words, "context word", context_words) ||
        !AddWords(options.exclusion_words, "exclusion word", exclusion_words))
        return kExitUsage;

    // For a request this time covers reading the request file as well as finding its texts.
    const auto collect_start = std::chrono::steady_clock::now();
    std::unique_ptr<TQBFileDetails> requested;
    bool jumping = false;
    // Stays empty when a request brings its own texts.
    TQBFileDetails collected(false, kToolConcordance);
    if (!options.request.empty()) {
        const int code = ReadRequest(options.request, search_words, requested, jumping);
        if (code != 0)
            return code;
    } else if (!CollectTexts(options.chosen_files, options.texts, options.mask, kToolConcordance,
                             "no texts to search (name files or folders, or give --chosen FILE)", collected)) {
        return kExitUsage;
    }
    // One name for whichever source was used. Both owners live to the end of the function, so the
    // reference stays valid for the figures printed after the run.
    TQBFileDetails& chosen = requested ? *requested : collected;
    const double collect_seconds = SecondsSince(collect_start);

    // The main window's tag handler, brought up to date with the settings as before every run.
    TTagsToTranslateList entity_tags(kToolConcordance, lcid, text_settings.codepage());
    // The handler and the entity tags are declared before the document, which is given pointers to
    // both, so they are destroyed after it. The tag lists are loaded before the run starts.
    TPhraselTextTagHandler tag_handler(kToolConcordance, lcid, text_settings.codepage());
    tag_handler.ReloadTagLists(entity_tags);

    T_WholePhraselHolder document(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                                  kConcordanceListType, false, false, &tag_handler, &entity_tags);

    // A peak never falls, so the difference from the figure after the run is how far the run
    // raised it, not what the lines alone take up.
    const int64_t memory_before = PeakMemory();
    // Has to come before MakeConcordance; 0 leaves the number to the default, the machine's cores.
    SetRunThreads(options.threads.value_or(0));
    const auto run_start = std::chrono::steady_clock::now();
    int32_t converted = 0;
    // Empty context and exclusion lists are passed as null. A false result does not end the
    // function: the figures and the lines found so far are still printed, and the failure is told
    // further down.
    const bool ok = document.MakeConcordance({}, {}, chosen, search_words,
                                             context_words.Count() > 0 ? &context_words : nullptr,
                                             exclusion_words.Count() > 0 ? &exclusion_words : nullptr,
                                             nullptr, 0, converted, kConcordanceListType, bm_no_batch, jumping);
    const double run_seconds = SecondsSince(run_start);
    const int64_t memory_after = PeakMemory();

    TConcordanceList& lines = document.ConcordanceList();
    const int32_t line_count = lines.Count();
    const int64_t bytes_read = document.BytesRead();
    const TProcessTimes& times = Global_process_times();
    const double search_seconds = times[kProcessTimeLines] * kSecondsPerDay;
    // The sum of the same five times that are printed one by one in the post-pass line below; a
    // stage added to one place has to be added to the other.
    const double post_seconds = (times[5] + times[13] + times[14] + times[12] + times[20]) * kSecondsPerDay;
    const double sort_seconds = times[kProcessTimeFirstSort] * kSecondsPerDay;
    // A stage that took no measurable time, or did not run, shows a rate of 0 instead of a
    // division by zero.
    const auto per_second = [](double count, double seconds) { return seconds > 0 ? count / seconds : 0.0; };
    const double mb = static_cast<double>(bytes_read) / kBytesPerMB;

    std::printf("search words: %s\n", N(TypedSearchWords(search_words)).c_str());
    std::printf("texts: %s (%s read, %s without hits), %s bytes read\n", Grouped(chosen.FileCount()).c_str(),
                Grouped(document.TextsRead()).c_str(), Grouped(document.UnusedFiles.Count()).c_str(),
                Grouped(bytes_read).c_str());
    for (const UnicodeString& unreadable : document.UnreadableTexts())
        std::printf("skipped: %s\n", N(unreadable).c_str());
    std::printf("lines: %s\n", Grouped(line_count).c_str());
    std::printf("threads: %s (%s texts read on worker threads)\n", Grouped(RunThreads()).c_str(),
                Grouped(document.TextsReadOnWorkers()).c_str());
    std::printf("collecting texts: %s s\n", Fixed(collect_seconds, 3).c_str());
    std::printf("reading and searching: %s s, %s MB/s, %s lines/s\n", Fixed(search_seconds, 3).c_str(),
                Fixed(per_second(mb, search_seconds), 1).c_str(),
                Grouped(static_cast<int64_t>(per_second(line_count, search_seconds))).c_str());
    // The arguments follow the order of the names in the text, which is not the order of their
    // indexes: collocates 5, clusters 13, patterns 14, plot 12, timeline 20.
    std::printf("post-pass: %s s (collocates %s, clusters %s, patterns %s, plot %s, timeline %s)\n",
                Fixed(post_seconds, 3).c_str(), Fixed(times[5] * kSecondsPerDay, 3).c_str(),
                Fixed(times[13] * kSecondsPerDay, 3).c_str(), Fixed(times[14] * kSecondsPerDay, 3).c_str(),
                Fixed(times[12] * kSecondsPerDay, 3).c_str(), Fixed(times[20] * kSecondsPerDay, 3).c_str());
    std::printf("first sort: %s s, %s lines/s", Fixed(sort_seconds, 3).c_str(),
                Grouped(static_cast<int64_t>(per_second(line_count, sort_seconds))).c_str());
    if (const double ahead = document.FirstSortTimeDuringThePostPass() * kSecondsPerDay; ahead > 0)
        std::printf(" (%s s of it made during the post-pass)", Fixed(ahead, 3).c_str());
    std::printf("\n");
    // The rates here divide by collecting and running together, so they come out lower than those
    // of the search stage alone.
    std::printf("end to end: %s s, %s MB/s, %s lines/s (collecting texts and the whole run)\n",
                Fixed(collect_seconds + run_seconds, 3).c_str(),
                Fixed(per_second(mb, collect_seconds + run_seconds), 1).c_str(),
                Grouped(static_cast<int64_t>(per_second(line_count, collect_seconds + run_seconds))).c_str());
    std::printf("peak memory: %s MB", Fixed(static_cast<double>(memory_after) / kBytesPerMB, 1).c_str());
    // Left out without lines, where it would divide by zero. A peak raised by 60,000,000 bytes
    // over 200,000 lines is shown as 300 bytes per line.
    if (line_count > 0)
        std::printf(", %s bytes per line (the run's growth over the lines)",
                    Grouped((memory_after - memory_before) / line_count).c_str());
    std::printf("\n");
    // The search words that reached the limit of lines, and what the limit left out.
    for (int32_t i = 0; i < search_words.Count(); ++i)
        if (const int64_t left_out = lines.HitsLeftOut(i); left_out > 0)
            std::printf("limit reached: %s: %s lines kept, %s more hits left out (--limit)\n",
                        Quoted(N(search_words.SearchWordPointer(i)->typed_in_widestr)).c_str(),
                        Grouped(lines.LinesOfSearchWord(i)).c_str(), Grouped(left_out).c_str());
    if (document.RunWasStopped())
        std::printf("stopped: %s of %s texts read\n", Grouped(document.TextsRead()).c_str(),
                    Grouped(chosen.FileCount()).c_str());
    if (converted > 0)
        std::printf("texts converted to UTF-16 on disk: %s\n", Grouped(converted).c_str());

    // The code from printing is kept, and the steps below can only turn it into a failure, never
    // back into success.
    int exit_code = PrintLinesAndList(document, options);

    if (!ok) {
        const UnicodeString& failure = document.RunFailure();
        // A failure that the dialog service has already shown is not printed a second time.
        // Without any text a general message is given, so a failed run is never silent.
        if (!failure.empty() && !dialogs.Shown(failure))
            PrintError(N(failure));
        else if (failure.empty())
            PrintError("the run did not finish");
        exit_code = kExitRunFailed;
    }
    // Done even after a failed run, so that the lines found so far can still be written.
    if (!WriteOutputs(document, options))
        exit_code = kExitRunFailed;
    return exit_code;
}

// Opens a saved concordance and prints it as a run's: its search words, texts and lines, then the
// lines or the list asked for.
int Open(const TOptions& options) {
    // No tag handler or entity tags are passed, since the lines are read from the results file and
    // no texts are searched.
    T_WholePhraselHolder document(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                                  kConcordanceListType, false, false, nullptr, nullptr);
    // On failure nothing has been printed to stdout yet, and the document's own message gives the
    // reason.
    if (!document.ReadWholeFromFile(UnicodeFromPath(options.open), document.current_tool)) {
        PrintError(N(document.LastError()));
        return kExitRunFailed;
    }
    std::printf("opened: %s\n", options.open.c_str());
    std::printf("search words: %s\n", N(TypedSearchWords(document.SearchWords())).c_str());
    std::printf("texts: %s with hits, %s without hits\n", Grouped(document.SourceFileCount()).c_str(),
                Grouped(document.UnusedFiles.Count()).c_str());
    std::printf("lines: %s\n", Grouped(document.ConcordanceList().Count()).c_str());
    // As after a run, lists that are missing are computed on request, and --out and --save write
    // the opened document.
    int exit_code = PrintLinesAndList(document, options);
    if (!WriteOutputs(document, options))
        exit_code = kExitRunFailed;
    return exit_code;
}

int Main(int argc, char** argv) {
    // Set before parsing, which may already have errors to print.
    driver::gProgram = kProgram;
    TOptions options;
    if (!ParseCommandLine(argc, argv, options))
        return kExitUsage;
    // Looked at only once the whole line has been parsed, so a wrong option beside --help still
    // ends in an error. No services are started and no settings file is made for it.
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Comes before the checks for search words, which an opened file does not need.
    if (!options.open.empty()) {
        // The constructor needs somewhere to put the pointer; Open itself makes no use of it.
        TTerminalDialogService* dialogs = nullptr;
        TProgramServices services(dialogs);
        return Open(options);
    }
    // Context and exclusion words are not refused: -c and -x still apply to the words a request
    // brings.
    if (!options.request.empty() &&
        (!options.search_words.empty() || !options.texts.empty() || !options.chosen_files.empty())) {
        PrintError("--request brings its own words and texts: give no -s, TEXT or --chosen with it (see --help)");
        return kExitUsage;
    }
    if (options.search_words.empty() && options.request.empty()) {
        PrintError("no search word (give one with -s WORD; see --help)");
        return kExitUsage;
    }
    TTerminalDialogService* dialogs = nullptr;
    // Built only after every check of the options, so that a wrong command line does not make a
    // settings file. It outlives Run, and with it the private settings that Run holds.
    TProgramServices services(dialogs);
    return Run(options, *dialogs);
}

} // namespace
} // namespace phrasel

int main(int argc, char** argv) {
    // Catching here makes sure that the stack is unwound, so the destructors above have removed
    // the private settings folder and shut the services down before the message is printed.
    try {
        return phrasel::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", phrasel::kProgram, e.what());
        return phrasel::kExitRunFailed;
    }
}
