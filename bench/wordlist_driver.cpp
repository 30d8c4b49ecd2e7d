// phrasel-wordlist: makes a word list from the command line the way the program does, and tells
// what it counted, how long it took and how much memory it needed.
//
//     phrasel-wordlist [options] TEXT...
//
// TEXT is a file or a folder (walked with its sub-folders, names matching --mask, "*.txt" unless
// told otherwise); --chosen reads a chosen-texts file or a plain list of file names. The settings
// in force are the user's (the settings file); the driver never writes them.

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
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "bench/driver_support.h"
#include "framework/cell_data.h"
#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/statistics.h"
#include "platform/tool_names.h"
#include "shell/request_file.h"
#include "text/chosen_texts.h"
#include "text/html_entities.h"
#include "wordlists/index_handler.h"
#include "wordlists/keywords_document.h"
#include "wordlists/neighbour_tree.h"
#include "wordlists/wordlist_clusters.h"
#include "wordlists/index_lookups.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_index_run.h"
#include "wordlists/wordlist_making.h"

namespace phrasel {
namespace {

using namespace driver;

// Used twice: Main puts it into gProgram for the driver's own messages, and main's catch block
// prints it directly when an exception gets that far.
constexpr const char* kProgram = "phrasel-wordlist";
// Decimal megabytes, for the rates and the memory figures alike: 2,500,000 bytes print as 2.5 MB.
constexpr double kBytesPerMB = 1e6;
// Turns the sorting time, kept as a fraction of a day, into seconds: an entry of 0.00002 prints as
// 1.728 s.
constexpr double kSecondsPerDay = 86400.0;
// The timing entry of sorting a list.
constexpr size_t kSortTimeEntry = 42;
// The two failure codes tell a script what went wrong: 1 when the work itself failed (making,
// reading, saving, looking up), 2 when the command line or the texts it names could not be used.
// CollectTexts failing counts as the second kind.
constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;
// There is no grid here to take the cell sizes from, so the word list, the studied temporary list
// and the key words are saved with these fixed ones.
constexpr int32_t kSavedCellHeight = 20;
constexpr int32_t kSavedCellWidth = 100;

// Printed on the standard output by --help. The limits and defaults it quotes are set elsewhere,
// the 2 to 102 of --clusters in ParseCommandLine and the "*.txt" in TOptions, so a change there
// needs the same change here.
constexpr const char* kUsage =
    "usage: phrasel-wordlist [options] [TEXT ...]\n"
    "\n"
    "Makes a word list of the texts with the settings in force and prints its totals, the\n"
    "statistics of each text and the first rows of the list. TEXT is a text file or a folder;\n"
    "folders are walked with their sub-folders.\n"
    "\n"
    "      --chosen FILE    also take the texts of a chosen-texts file (a name ending in .txt\n"
    "                       is read as a plain list, one file name per line)\n"
    "      --mask MASK      names of the files taken from folders (default \"*.txt\"; several\n"
    "                       patterns separated by ';')\n"
    "      --threads N      threads that read and count texts, the main thread among them\n"
    "                       (default: the machine's cores; 1 reads every text on the main thread)\n"
    "      --print N        print the first N rows of the word list (tab-separated, as the grid\n"
    "                       shows them: number, word, frequency, %, texts, %, lemmas, set)\n"
    "      --stats          print the statistics of each text (and the overall row)\n"
    "      --clusters N     print the clusters of N words (2 to 102) that recur in each text,\n"
    "                       with their phrase frames, most frequent first\n"
    "      --save FILE      save the word list as a word-list file\n"
    "      --open FILE      open a word-list file instead of making one and print it as a run's\n"
    "                       (with --print, --stats and --save)\n"
    "      --keywords REF   compute the key words of the word list against the reference word-list\n"
    "                       file REF and print them (word, frequency, reference frequency,\n"
    "                       keyness, p value) in order of keyness\n"
    "      --keywords-save FILE  save those key words as a key-words file\n"
    "      --index BASE     make the corpus index BASE.tokens, BASE.types, BASE.stats and\n"
    "                       BASE.markup of the texts instead of a word list (an index there is\n"
    "                       replaced); without texts load it and print its totals\n"
    "      --add            with --index and texts: add the texts to the index there\n"
    "      --places PHRASE  with --index: print the places of a word or phrase in the index (read,\n"
    "                       not changed): per place its text number (from 0), its byte position\n"
    "                       and the text, in the order of an inter-tool request; with --stats or\n"
    "                       --print also the index's totals and the look-up's time\n"
    "      --request FILE   with --places: also write the places as a request for a concordance\n"
    "                       (the inter-tool request file, with the index's texts), which\n"
    "                       phrasel-concord --request FILE runs\n"
    "  -h, --help           show this text\n"
    "\n"
    "The settings in ~/.config/phrasel/settings.ini are used (word lengths, case, numbers, tags).\n"
    "Ctrl-C stops the run; what was counted so far is kept.\n";

// What the command line asked for. An empty string stands for an option that was not given, which
// is why ParseCommandLine refuses empty values for the file names. Where that convention will not
// do, the field is a std::optional.
struct TOptions {
    std::vector<std::string> texts;
    std::vector<std::string> chosen_files;
    std::string mask = "*.txt";
    // Unset is passed on as 0, which leaves the number of threads to the default; --threads itself
    // can't give 0, as its range starts at 1.
    std::optional<int32_t> threads;
    std::string save;
    std::string open;
    std::string keywords;
    std::string keywords_save;
    std::string index;
    bool add = false;
    // Optional because being given is what counts: it decides between Places and LoadIndex in
    // Main, and an empty phrase is still a phrase that was given.
    std::optional<std::string> places;
    std::string request;
    // Rows of the word list to print; 0, the default, prints neither rows nor their heading. It
    // also makes LoadIndex build the word list, which it skips otherwise.
    int64_t print = 0;
    // Words per cluster. 0 means no clusters were asked for and can't be typed, since the option
    // accepts nothing under 2.
    int32_t clusters = 0;
    bool stats = false;
    bool help = false;
};

// --keywords REF (a word-list file to read) and --keywords-save FILE (a file to write).
bool ParseKeywordsOption(const std::string& name, const std::string& value, TOptions& options) {
    // The caller passes just these two names, so whatever is not --keywords is handled below as
    // --keywords-save. REF is read and needs only to be non-empty here; a missing file shows up
    // later, in ComputeKeywords.
    if (name == "--keywords") {
        if (value.empty()) {
            PrintError("--keywords wants the name of a reference word-list file, not an empty text");
            return false;
        }
        options.keywords = value;
        return true;
    }
    // The file to be written is checked before any text is read, so that a long run does not end
    // with a name that can't be used.
    std::string problem;
    if (!OutputNameProblem(value, problem)) {
        PrintError("--keywords-save wants the name of a file to write, but " + problem);
        return false;
    }
    options.keywords_save = value;
    return true;
}

// Reads the arguments from left to right into options and stops at the first bad one, with a
// message and false. Texts and --chosen files add up; for the other options with a value the last
// one given wins. --help does not end the reading, so a wrong option after it is still an error.
bool ParseCommandLine(int argc, char** argv, TOptions& options) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is taken as a text with that name, not as the standard input, and an empty
        // argument also goes to the texts, where CollectTexts judges it.
        if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
            options.texts.push_back(arg);
            continue;
        }
        // Lets a text whose name starts with a dash be given: in "-- --stats" the second argument
        // is a file name. The "--" itself is not kept, but a second one would be taken as a text.
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--stats") {
            options.stats = true;
            continue;
        }
        if (arg == "--add") {
            options.add = true;
            continue;
        }
        // Both "--print 20" and "--print=20" are understood. The split is at the first '=', so
        // "--mask=a=b" gives the value "a=b". has_value is kept apart from the value because
        // "--mask=" gives an empty one, and the next argument must then not be swallowed.
        std::string name = arg;
        std::string value;
        bool has_value = false;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // A new option with a value needs its name here and a branch in the chain below: with the
        // branch alone it is refused as unknown, with the name alone it is accepted and does
        // nothing. "--stats=1" ends here as unknown too, since the plain options were compared
        // with the whole argument.
        static const char* const kWithValue[] = {"--chosen", "--mask",     "--threads", "--print",
                                                 "--save",   "--open",     "--keywords", "--keywords-save",
                                                 "--clusters", "--index",  "--places",   "--request"};
        if (std::none_of(std::begin(kWithValue), std::end(kWithValue),
                         [&](const char* o) { return name == o; })) {
            PrintError("unknown option " + Quoted(arg) + " (see --help)");
            return false;
        }
        // The next argument is the value whatever it looks like, even when it starts with a dash.
        // Moving i on keeps it from being read again as an option or a text.
        if (!has_value) {
            if (i + 1 >= argc) {
                PrintError("option " + name + " needs a value (see --help)");
                return false;
            }
            value = argv[++i];
        }
        int64_t number = 0;
        if (name == "--chosen") {
            options.chosen_files.push_back(value);
        } else if (name == "--mask") {
            options.mask = value;
        } else if (name == "--save") {
            std::string problem;
            if (!OutputNameProblem(value, problem)) {
                PrintError("--save wants the name of a file to write, but " + problem);
                return false;
            }
            options.save = value;
        } else if (name == "--open") {
            if (value.empty()) {
                PrintError("--open wants the name of a word-list file, not an empty text");
                return false;
            }
            options.open = value;
        } else if (name == "--keywords" || name == "--keywords-save") {
            if (!ParseKeywordsOption(name, value, options))
                return false;
        } else if (name == "--index") {
            // BASE gets the same check as a file to write, although it is also used just for
            // reading: a folder or a name ending in '/' would give index files without a proper
            // base name.
            std::string problem;
            if (!OutputNameProblem(value, problem)) {
                PrintError("--index wants the base name of the index files, but " + problem);
                return false;
            }
            options.index = value;
        } else if (name == "--places") {
            // Not checked here; an empty phrase goes to the look-up like another one.
            options.places = value;
        } else if (name == "--request") {
            std::string problem;
            if (!OutputNameProblem(value, problem)) {
                PrintError("--request wants the name of a request file to write, but " + problem);
                return false;
            }
            options.request = value;
        } else if (name == "--threads") {
            // ParseNumber takes digits alone, so "-1", "+4" and "4 " are refused as well as
            // numbers outside the range. The upper limit also keeps the cast to 32 bits exact.
            if (!ParseNumber(value, 1, 1024, number)) {
                PrintError("--threads wants a number of threads from 1 to 1024, not " + Quoted(value));
                return false;
            }
            options.threads = static_cast<int32_t>(number);
        } else if (name == "--print") {
            // The limit is that of a 32-bit row number, to which PrintListRows narrows its rows.
            // Asking for more rows than the list has is no error; the printing stops at the end of
            // the list.
            if (!ParseNumber(value, 0, INT32_MAX, number)) {
                PrintError("--print wants a number of rows, not " + Quoted(value));
                return false;
            }
            options.print = number;
        } else if (name == "--clusters") {
            if (!ParseNumber(value, 2, 102, number)) {
                PrintError("--clusters wants a number of words from 2 to 102, not " + Quoted(value));
                return false;
            }
            options.clusters = static_cast<int32_t>(number);
        }
    }
    // Checked after the loop, so that --index may stand before or after the options that depend on
    // it. If both are given without it, the message names --add.
    if ((options.add || options.places) && options.index.empty()) {
        PrintError(std::string(options.add ? "--add" : "--places") + " goes with --index BASE (see --help)");
        return false;
    }
    // The check above has already tied --places to --index, so a request that passes here has
    // both.
    if (!options.request.empty() && !options.places) {
        PrintError("--request goes with --index BASE --places PHRASE (see --help)");
        return false;
    }
    return true;
}

// The start-up duties of the program, in their order; shutdown undoes them.
class TProgramServices {
public:
    // The order matters. The settings handler comes first, so that problems met while the settings
    // are read reach the terminal; the logging calls come after SetupTokbufSharing because they
    // take their values from the settings.
    TProgramServices() {
        SetSettingsProblemHandler([](UnicodeStringView problem) { PrintError(N(problem)); });
        const UnicodeString settings_file = SettingsFileName();
        // Remembered before SetupTokbufSharing, which may create the file. Absent before and
        // present after means it was just made, and the user is told where; a file that was there
        // already gives no message.
        const bool had_settings = DriveAndFileExist(settings_file);
        SetupTokbufSharing(kToolWordList);
        if (!had_settings && DriveAndFileExist(settings_file))
            PrintError("made the settings file " + N(settings_file) +
                       " with the default settings (edit it to change them)");
        SetLoggingOn(GetLogging());
        SetLogFilename(GetLogFilename());
        InstallStopOnInterrupt();
        SetDialogService(std::make_unique<TTerminalDialogService>());
        InitialiseHeadingsTable();
        UnicodeString error;
        // Two conditions, because a failure without a text is passed over in silence; the run goes
        // on in either case.
        if (!LoadUserHtmlEntities(&error) && !error.empty())
            PrintError(N(error));
    }
    // Runs on every way out of Main after the services are set up, the early returns and
    // exceptions included. The hooks and handlers are emptied so that nothing called later reaches
    // the terminal service or the stop hook.
    ~TProgramServices() {
        FreeHeadingsTable();
        SetYieldHook({});
        SetDialogService(nullptr);
        SetSettingsProblemHandler({});
        LogUnitsQuit();
    }
    // The destructor takes down state of the whole process, so a copy would take it down twice.
    TProgramServices(const TProgramServices&) = delete;
    TProgramServices& operator=(const TProgramServices&) = delete;
};

// A cell as the grid shows it, on one line; numbers without thousands separators.
std::string CellText(const drawgrid_data_rec& d) {
    // Fixed gives plain digits that other programs can read: 1234567 stays 1234567, and with two
    // decimals 3.14159 becomes 3.14. A plain number is rounded to a whole one; the decimals come
    // from the column's heading.
    if (d.kind == kCellNumber || d.kind == kCellDecimals)
        return Fixed(d.value, d.kind == kCellDecimals ? d.heading.decimals() : 0);
    UnicodeString text = d.prefix + d.text + d.suffix;
    // Tabs and line ends inside a cell would break the tab-separated row apart, so each character
    // below the space becomes one space. This works on a copy; the list keeps its text.
    for (char16_t& c : text)
        if (c < u' ')
            c = u' ';
    return N(text);
}

// The visible columns of the list: the heading row, then rows grid rows, tab-separated.
void PrintListRows(TQBBaseDataClass& list, grid_alternatives kind, int64_t rows) {
    // Works for the statistics and for the word list, since both are reached through the base
    // class; kind tells the list which of its grids is meant.
    TGridHeaderList& headings = list.GridHeadings();
    // Overall rows count as grid rows. With 10 rows asked for, 3 entries and 1 overall row, shown
    // is 4, and the loop below prints 5 lines: row 0 is the heading, which is why it runs up to
    // and including shown.
    const int64_t shown = std::min<int64_t>(rows, static_cast<int64_t>(list.Count()) + list.OverallCount());
    for (int64_t grid_row = 0; grid_row <= shown; ++grid_row) {
        std::string line;
        bool first = true;
        // Hidden columns leave no empty field behind. The tab depends on first and not on col, as
        // otherwise a hidden first column would start the line with a tab.
        for (int32_t col = 0; col < headings.Count(); ++col) {
            if (!headings.GetHeading(col).visible())
                continue;
            int32_t row = static_cast<int32_t>(grid_row);
            const drawgrid_data_rec d = list.DrawgridDataRec(col, row, kind, true);
            if (!first)
                line += '\t';
            line += CellText(d);
            first = false;
        }
        std::printf("%s\n", line.c_str());
    }
}

// --clusters: the clusters of each text counted over its words as runs of letters (upper-cased
// unless the word list is case-sensitive; word-list making keeps no running text), taken into the
// document's temporary cluster list with their phrase frames, and printed most frequent first as
// "frequency TAB cluster" (a phrase frame shows its open slot as "*").
void PrintTextClusters(T_WholeWordlistHolder& document, int32_t words) {
    // The least number of times a cluster has to occur within one text. The tree and the
    // document's cluster list get the same value, so that neither drops what the other keeps.
    constexpr int32_t kRecurring = 2;
    // Each word gets a number in the order of first appearance: "the cat the" becomes 0, 1, 0.
    // numbers leads from word to number and type_words back again; both live across the texts, so
    // a word keeps its number from one text to the next.
    std::unordered_map<UnicodeString, uint32_t> numbers;
    std::vector<UnicodeString> type_words;
    // The document holds clusters as numbers and calls this to get words: 0, kOpenSlot, 1 from the
    // example becomes "the * cat". A number without a word returns false. The vector is captured
    // by reference, so words added later are seen, but the callback must be taken off before this
    // function ends.
    document.OnTypeRecArrayToString = [&type_words](const TTypeRecArray& types, UnicodeString& text) {
        text.clear();
        for (size_t i = 0; i < types.size(); ++i) {
            if (i > 0)
                text += u' ';
            if (types[i] == kOpenSlot)
                text += u'*';
            else if (types[i] < type_words.size())
                text += type_words[types[i]];
            else
                return false;
        }
        return true;
    };
    const bool case_sensitive = GetWordlistCaseSensitive();
    TQBStatsList& stats = document.StatsList();
    for (int32_t t = 0; t < stats.Count(); ++t) {
        const UnicodeString name = stats.GetStatsFilenameRec(t).fullname;
        // The text is read again from the disk. After --open the names come from a saved list and
        // the files may have gone since; such a text gets a message and the others are still done.
        std::ifstream in(PathFromUnicode(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            PrintError("can't read " + N(name) + " for its clusters");
            continue;
        }
        UnicodeString text = DecodeTextFileBytes(bytes.str(), document.TextSettings().codepage());
        // Done on the whole text before it is cut into words, so that "The" and "the" get one
        // number and their clusters are counted together.
        if (!case_sensitive)
            UppercaseChunk(text.data(), text.size(), document.TextSettings().LCID());
        std::vector<uint32_t> types;
        UnicodeString word;
        // Goes one step past the end, where the first test fails and a word that reaches the end
        // of the text is stored like the others. Anything but a letter ends a word: "it's" gives
        // "it" and "s". Runs of such characters leave word empty and add nothing.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && (CharKindsOf(text[i]) & C1_ALPHA) != 0) {
                word += text[i];
                continue;
            }
            if (word.empty())
                continue;
            // The size before the push is the index the new word will get, which keeps numbers and
            // type_words in step. For a word already known emplace changes nothing and returns the
            // entry with its old number.
            const auto [it, added] = numbers.emplace(word, static_cast<uint32_t>(type_words.size()));
            if (added)
                type_words.push_back(word);
            types.push_back(it->second);
            word.clear();
        }
        // A new tree for each text, so that a cluster found once in each of two texts does not
        // count as recurring. Texts are numbered from 1 in these calls, hence t + 1.
        TNeighbourTree tree(kRecurring, words, words);
        AddTextClusters(tree, types, t + 1);
        tree.GatherClusters();
        // The temporary list is set up before the clusters of this text are added, and the frames
        // are looked for once the last one is in. The list printed below is read after both steps.
        document.SetupTempWordlists();
        document.fClusterTypeRecArrayList.min_freq = kRecurring;
        const auto count = static_cast<int32_t>(tree.identical_neighbour_Rec_lists.size());
        for (int32_t k = 0; k < count; ++k)
            document.ClusterAddToWordlist(nullptr, nullptr, 0, *tree.identical_neighbour_Rec_lists[k], k + 1,
                                          count, t + 1, 1);
        document.ClustersDoneFindPhrases(nullptr);
        TQBWordList& list = *document.temp_cluster_wordlists.front();
        // count is the number of clusters the tree found; list.Count() is taken after the phrase
        // frames were added, hence the two figures in the line.
        std::printf("clusters: %s: %s of %d words, %s with frames\n", N(name).c_str(), Grouped(count).c_str(),
                    words, Grouped(list.Count()).c_str());
        // FrequencyNums holds row numbers in order of frequency; the entries themselves stay where
        // they are in the list.
        for (const int32_t row : list.FrequencyNums()) {
            const TWordlist_entry_rec& d = list.WordEntry(row)->Data();
            std::printf("%d\t%s\n", d.f, N(d.w).c_str());
        }
    }
    // The callback refers to type_words, which dies with this function, so the document must not
    // keep it.
    document.OnTypeRecArrayToString = {};
    document.SetupTempWordlists();
}

// The totals, then the statistics and rows asked for.
void PrintDocument(T_WholeWordlistHolder& document, const TOptions& options) {
    // Shared by Run, Open and LoadIndex, so a list gives the same lines whether it was made,
    // opened or taken from an index.
    TQBStatsList& stats = document.StatsList();
    const one_text_stats_rec& overall = stats.Overall_stats;
    std::printf("types: %s\n", Grouped(document.Words().Count()).c_str());
    std::printf("tokens: %s running words, %s in the list\n", Grouped(overall.tokens()).c_str(),
                Grouped(overall.tokens_used_stats().count).c_str());
    if (options.stats) {
        std::printf("statistics: %s texts\n", Grouped(stats.Count()).c_str());
        // Asks for exactly as many rows as there are, the overall rows among them, so nothing is
        // cut off.
        PrintListRows(stats, kStatsGridKind, static_cast<int64_t>(stats.Count()) + stats.OverallCount());
    }
    if (options.print > 0) {
        // This figure counts words alone: the heading line, and overall rows if --print reaches
        // past the last word, are printed but not counted here.
        std::printf("rows: %s\n",
                    Grouped(std::min<int64_t>(options.print, document.Words().Count())).c_str());
        PrintListRows(document.Words(), kWordlistGridKind, options.print);
    }
    if (options.clusters > 0)
        PrintTextClusters(document, options.clusters);
}

// Nothing to save counts as success, so that the callers can use the result without asking whether
// --save was given.
bool Save(T_WholeWordlistHolder& document, const TOptions& options) {
    if (options.save.empty())
        return true;
    if (!document.SaveToFile(UTF8ToUnicode(options.save), kSavedCellHeight, kSavedCellWidth)) {
        PrintError(N(document.LastError()));
        return false;
    }
    std::printf("saved: %s\n", options.save.c_str());
    return true;
}

// The key words of the document's word list against the reference word list of --keywords: the
// list goes to a private temporary file, which the key-words computation reads as the studied
// word list. Prints one row per key word; saves them with --keywords-save.
bool ComputeKeywords(T_WholeWordlistHolder& document, const TOptions& options) {
    // As with Save, true when nothing was asked for.
    if (options.keywords.empty())
        return true;
    UnicodeString why;
    const UnicodeString folder = TempFolder(&why);
    if (folder.empty()) {
        PrintError("no folder for the studied word list: " + N(why));
        return false;
    }
    // The process number in the name keeps two drivers that run at the same time from writing to
    // one file.
    const UnicodeString studied = folder + u"keywords-studied-" + UTF8ToUnicode(std::to_string(getpid())) + u".wordlist";
    if (!document.SaveToFile(studied, kSavedCellHeight, kSavedCellWidth)) {
        PrintError(N(document.LastError()));
        return false;
    }
    T_WholeKeywordsHolder keywords(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                                   kKeyWordListType, false, false, nullptr, nullptr);
    // The flag belongs to the whole process, so its former value is put back after the call. A
    // failure is told once, below, from the failure message.
    const bool quiet = Global_run_without_error_messages();
    Global_run_without_error_messages() = true;
    const bool ok = keywords.ComputeKWs({studied}, UTF8ToUnicode(options.keywords), u"", bm_no_batch,
                                        kKWHandleStudiedOnly, kKeyWordListType, false);
    Global_run_without_error_messages() = quiet;
    // Removed before ok is looked at, so the temporary file goes after a failure too. With the
    // error code a file that can't be removed does not throw and the result stands.
    std::error_code ec;
    std::filesystem::remove(PathFromUnicode(studied), ec);
    if (!ok) {
        const UnicodeString& failure = Global_FailureMessage();
        PrintError(failure.empty() ? std::string("the key words could not be computed") : N(failure));
        return false;
    }
    TKeyWordList& list = keywords.KWs();
    std::printf("key words: %s (against %s)\n", Grouped(list.Count()).c_str(), options.keywords.c_str());
    // The rows come in the list's own order; nothing is sorted here. The p value is printed with
    // %.6g because it can be tiny: 0.0000000123 shows as 1.23e-08, where four fixed decimals would
    // show 0.0000.
    for (int32_t row = 0; row < list.Count(); ++row) {
        const TKeyword_entry_rec& r = list.KeyWordEntry(row)->Data();
        std::printf("%s\t%d\t%d\t%s\t%.6g\n", N(r.prefix + r.w + r.suffix).c_str(), r.numbers.freq(),
                    r.numbers.ref_freq(), Fixed(r.numbers.keyness(), 4).c_str(), KeynessPValue(r.numbers.keyness()));
    }
    if (options.keywords_save.empty())
        return true;
    // Saved after printing, so if the file can't be written the rows have still been shown, and
    // the false result makes the exit code 1.
    if (!keywords.SaveToFile(UTF8ToUnicode(options.keywords_save), kSavedCellHeight, kSavedCellWidth)) {
        PrintError(N(keywords.LastError()));
        return false;
    }
    std::printf("saved key words: %s\n", options.keywords_save.c_str());
    return true;
}

// A document without a window: the callbacks are empty and the last two pointers null, as no main
// form stands behind the driver.
std::unique_ptr<T_WholeWordlistHolder> NewDocument() {
    return std::make_unique<T_WholeWordlistHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, kWordListType, false, false, nullptr,
                                                   nullptr);
}

// Makes the list, prints the figures of the run, then the list itself, and saves or compares it
// last. Collecting and counting are timed apart, so that a slow walk through folders does not
// spoil the counting rate.
int Run(const TOptions& options) {
    const auto collect_start = std::chrono::steady_clock::now();
    TQBFileDetails chosen(false, kToolWordList);
    if (!CollectTexts(options.chosen_files, options.texts, options.mask, kToolWordList,
                      "no texts to count (name files or folders, or give --chosen FILE)", chosen))
        return kExitUsage;
    const double collect_seconds = SecondsSince(collect_start);
    const int64_t bytes = chosen.TotalBytes();

    std::unique_ptr<T_WholeWordlistHolder> document = NewDocument();
    std::vector<UnicodeString> skipped;
    // The peak never falls, so the later reading minus this one is the growth of the peak during
    // the run: 0 if the run stayed under what was already reached.
    const int64_t memory_before = PeakMemory();
    SetWordlistRunThreads(options.threads.value_or(0));
    const auto run_start = std::chrono::steady_clock::now();
    int32_t converted = 0;
    const bool ok = document->MakeWordlist(chosen, bm_no_batch, converted, kWordListType);
    const double run_seconds = SecondsSince(run_start);
    const int64_t memory_after = PeakMemory();
    const double mb = static_cast<double>(bytes) / kBytesPerMB;
    // A run too short for the clock gives a rate of 0.0 instead of a division by zero.
    const auto per_second = [](double count, double seconds) { return seconds > 0 ? count / seconds : 0.0; };
    const int32_t types = document->Words().Count();

    // The texts read are those with statistics and the skipped ones are in dudfiles. After a stop
    // the two need not add up to the texts chosen.
    std::printf("texts: %s (%s read, %s skipped), %s bytes\n", Grouped(chosen.FileCount()).c_str(),
                Grouped(document->StatsList().Count()).c_str(), Grouped(document->dudfiles.Count()).c_str(),
                Grouped(bytes).c_str());
    for (int32_t i = 0; i < document->dudfiles.Count(); ++i)
        std::printf("skipped: %s\n", N(document->dudfiles[i]).c_str());
    std::printf("threads: %s\n", Grouped(WordlistRunThreads()).c_str());
    std::printf("collecting texts: %s s\n", Fixed(collect_seconds, 3).c_str());
    std::printf("making the word list: %s s, %s MB/s\n", Fixed(run_seconds, 3).c_str(),
                Fixed(per_second(mb, run_seconds), 1).c_str());
    std::printf("sorting the list: %s s\n",
                Fixed(Global_process_times()[kSortTimeEntry] * kSecondsPerDay, 3).c_str());
    std::printf("end to end: %s s, %s MB/s (collecting texts and the whole run)\n",
                Fixed(collect_seconds + run_seconds, 3).c_str(),
                Fixed(per_second(mb, collect_seconds + run_seconds), 1).c_str());
    std::printf("peak memory: %s MB", Fixed(static_cast<double>(memory_after) / kBytesPerMB, 1).c_str());
    // No types, no division. With a growth of 50,000,000 bytes and 100,000 types the line says 500
    // bytes per type.
    if (types > 0)
        std::printf(", %s bytes per type (the run's growth over the types)",
                    Grouped((memory_after - memory_before) / types).c_str());
    std::printf("\n");
    if (gStopAsked)
        std::printf("stopped: %s of %s texts read\n", Grouped(document->StatsList().Count()).c_str(),
                    Grouped(chosen.FileCount()).c_str());
    if (converted > 0)
        std::printf("texts converted to UTF-16 on disk: %s\n", Grouped(converted).c_str());
    PrintDocument(*document, options);
    int exit_code = 0;
    // The document was printed before this test, so what was counted is shown even if the run did
    // not succeed. The plain sentence stands in when no failure message was left.
    if (!ok) {
        const UnicodeString& failure = Global_FailureMessage();
        PrintError(failure.empty() ? std::string("the word list could not be made") : N(failure));
        exit_code = kExitRunFailed;
    }
    // Tried after a failed run as well, so the part that was counted can be kept; the exit code
    // stays 1 then. Key words are computed for a successful run alone, as part of a list would
    // give misleading frequencies.
    if (!Save(*document, options))
        exit_code = kExitRunFailed;
    if (ok && !ComputeKeywords(*document, options))
        exit_code = kExitRunFailed;
    return exit_code;
}

// Reads a saved list in place of making one; there are no texts to collect and no run to time, so
// just the name and the number of texts come before the shared printing.
int Open(const TOptions& options) {
    std::unique_ptr<T_WholeWordlistHolder> document = NewDocument();
    if (!document->ReadWholeFromFile(UTF8ToUnicode(options.open), document->current_tool)) {
        PrintError(N(document->LastError()));
        return kExitRunFailed;
    }
    std::printf("opened: %s\n", options.open.c_str());
    std::printf("texts: %s\n", Grouped(document->StatsList().Count()).c_str());
    PrintDocument(*document, options);
    const bool saved = Save(*document, options);
    // The key words are left out if the save failed; without --save, Save returns true and they go
    // ahead.
    return saved && ComputeKeywords(*document, options) ? 0 : kExitRunFailed;
}

// ---- --index: a corpus index ----

// Bytes of the index's files on disk.
int64_t IndexFileBytes(const TIndexHandler& index) {
    // Asks the file system for the sizes. A file that is missing or can't be read adds nothing to
    // the sum and is no error.
    int64_t bytes = 0;
    for (const UnicodeString* name : {&index.TokenOrderFilename(), &index.TypeOrderFilename(),
                                      &index.StatsFilename(), &index.MarkupSectionsFilename()}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::filesystem::path(N(*name)), ec);
        if (!ec)
            bytes += static_cast<int64_t>(size);
    }
    return bytes;
}

void PrintIndexTotals(TIndexHandler& index, TQBStatsList& stats) {
    // There may be no token file, which counts as no tokens; the figure per token is then left
    // out. 4,200,000 bytes for 300,000 tokens print as 14.0.
    const int64_t tokens = index.TokenFile() ? index.TokenFile()->TokenEntries() : 0;
    std::printf("index texts: %s\n", Grouped(stats.Count()).c_str());
    std::printf("index types: %s\n", Grouped(index.overall_index_types).c_str());
    std::printf("index tokens: %s\n", Grouped(tokens).c_str());
    const int64_t bytes = IndexFileBytes(index);
    std::printf("index files: %s bytes", Grouped(bytes).c_str());
    if (tokens > 0)
        std::printf(", %s bytes per token",
                    Fixed(static_cast<double>(bytes) / static_cast<double>(tokens), 1).c_str());
    std::printf("\n");
}

// Writes the places of phrase as a request for a concordance of it there: the index's texts as the
// request's statistics (each marked as still there or not), one item with the phrase and its
// places. False with a message naming the file when it can't be written.
bool WriteRequest(TQBStatsList& stats, const std::string& phrase, const TIndexJumpToList& places,
                  const std::string& file) {
    TTellPhraselList request(kToolWordList, kToolConcordance);
    // Tells the request which parts it carries; the statistics and the jumps filled in below
    // belong to these two.
    request.inclusions.Setinclude_stats(true);
    request.inclusions.Setinclude_jumps(true);
    // The request carries its own copy of the statistics, as the asking tool would send them.
    TQBMemoryStream bytes;
    // The copy is made by writing the statistics to memory and reading them back, so the marking
    // of texts still there touches the copy and not the index's own list.
    auto copy = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kToolConcordance));
    if (!stats.SaveToStream(bytes)) {
        PrintError(file + ": the texts of the index can't be put into the request");
        return false;
    }
    // Writing leaves the position at the end of the stream; without this the read would start
    // there and find nothing.
    bytes.Seek(0);
    if (!copy->ReadFromStream(bytes)) {
        PrintError(file + ": the texts of the index can't be put into the request");
        return false;
    }
    (void)copy->FilesStillExisting();
    // The request owns the statistics from here on, and copy is empty. The item is handed over in
    // the same way once its word and places are filled in.
    request.TellPhraselStats = std::move(copy);
    auto item = std::make_unique<TPhraselInfoClass>(&request);
    item->data.word = UTF8ToUnicode(phrase);
    for (const TIndexJumpTo& p : places)
        item->data.jumplist.Add({p.file_number, p.byte_position});
    request.Add(std::move(item));
    TQBMemoryStream out;
    UnicodeString why;
    // The request is put together in memory first and then written in one go, so a failure in
    // either step leaves no half-written file under that name. Both steps report through why.
    if (!request.SavedToStream(out, &why) ||
        !WriteFileAtomically(UnicodeFromPath(file), out.Bytes(), &why)) {
        PrintError(file + ": the request can't be written: " + N(why));
        return false;
    }
    std::printf("request: %s\n", file.c_str());
    return true;
}

// The places of a word or phrase in a loaded index, one line each: the text (its entry in the
// index's statistics, from 0), a tab, the byte position, a tab, the text's name; ordered by byte
// position as a request file orders them. With timed, the look-up's time first.
bool PrintPlaces(TIndexHandler& index, TQBStatsList& stats, const std::string& phrase, bool timed,
                 const std::string& request) {
    TIndexLookups lookups(index, &stats);
    const auto start = std::chrono::steady_clock::now();
    // The look-up as a caller takes it: a frequent word's places are the index's own, not copied.
    TIndexJumpToList own;
    // found is a view, either of own or of the index's storage. own therefore has to outlive it,
    // and the index must stay loaded while it is used.
    const std::span<const TIndexJumpTo> found = lookups.PlacesOf(UTF8ToUnicode(phrase), own);
    // Taken straight after the look-up, so the copying and sorting for the listing are not part of
    // the time shown.
    const double seconds = SecondsSince(start);
    if (timed)
        std::printf("looking up %s: %s ms\n", Quoted(phrase).c_str(), Fixed(seconds * 1e3, 3).c_str());
    // Sorted for the listing: a copy of its own.
    TIndexJumpToList places =
        found.data() == own.data() ? std::move(own) : TIndexJumpToList(found.begin(), found.end());
    // The order is by byte position across the texts, so lines of one text need not stand
    // together: text 0 at 50, text 1 at 10 and text 0 at 10 print as 1, 0, 0. The stable sort
    // leaves equal positions in the order the look-up gave.
    std::stable_sort(places.begin(), places.end(), [](const TIndexJumpTo& a, const TIndexJumpTo& b) {
        return a.byte_position < b.byte_position;
    });
    std::printf("places: %s\n", Grouped(static_cast<int64_t>(places.size())).c_str());
    for (const TIndexJumpTo& p : places) {
        // A text number outside the statistics, or an entry of another class, leaves the name
        // empty; the number and the position are still printed.
        const auto* entry = p.file_number >= 0 && p.file_number < stats.Count()
                                ? dynamic_cast<const TStatsEntry*>(stats.GetEntry(p.file_number))
                                : nullptr;
        std::printf("%d\t%u\t%s\n", p.file_number, p.byte_position,
                    entry ? N(entry->FullFileName()).c_str() : "");
    }
    // The request gets the sorted places, the same order as the lines above. Finding no place is
    // not a failure.
    return request.empty() || WriteRequest(stats, phrase, places, request);
}

// Loads the index: its totals, its places of a word, its types as a word list.
int LoadIndex(const TOptions& options) {
    // Declared before the index, which points to its statistics list: locals are destroyed in
    // reverse order, so the list outlives the handler.
    std::unique_ptr<T_WholeWordlistHolder> document = NewDocument();
    const auto start = std::chrono::steady_clock::now();
    TIndexHandler index(ifo_read_for_analysis, UTF8ToUnicode(options.index), &document->StatsList(),
                        kToolWordList);
    if (!index.LoadedTheFiles()) {
        PrintError(N(index.LastError()));
        return kExitRunFailed;
    }
    std::printf("loading the index: %s s\n", Fixed(SecondsSince(start), 3).c_str());
    PrintIndexTotals(index, document->StatsList());
    if (options.places && !PrintPlaces(index, document->StatsList(), *options.places, true, options.request))
        return kExitRunFailed;
    // Turning the index's types into a word list is extra work, done when rows or statistics are
    // wanted. The sort level is set before sorting, and a list of one word or none is left alone,
    // which also avoids a range ending at -1.
    if (options.print > 0 || options.stats) {
        TQBWordList& words = document->Words();
        LoadedIndexData(words, index.TypeIndexTree, true, words.Codepage, document->Using_Stoplist);
        words.SetSortLevel(0, wordlist_alphabetical);
        if (words.Count() > 1)
            words.DoASort(-1, 0, words.Count() - 1, false);
        PrintDocument(*document, options);
    }
    return 0;
}

// Makes the index of the texts, or adds them to it.
int MakeIndex(const TOptions& options) {
    const auto collect_start = std::chrono::steady_clock::now();
    TQBFileDetails chosen(false, kToolWordList);
    if (!CollectTexts(options.chosen_files, options.texts, options.mask, kToolWordList,
                      "no texts to index (name files or folders, or give --chosen FILE)", chosen))
        return kExitUsage;
    const double collect_seconds = SecondsSince(collect_start);
    std::unique_ptr<T_WholeWordlistHolder> document = NewDocument();
    // With --add the handler opens the index that is there to extend it; without it a new one is
    // started. LoadedTheFiles has to be asked in both cases before the handler is used.
    TIndexHandler index(options.add ? ifo_add_texts : ifo_make_new, UTF8ToUnicode(options.index),
                        &document->StatsList(), kToolWordList);
    if (!index.LoadedTheFiles()) {
        PrintError(N(index.LastError()));
        return kExitRunFailed;
    }
    // Connects the run to the index: the document holds a plain pointer to a local that is
    // destroyed before the document is. It must be taken back below, so no return may be put
    // between the two calls.
    document->SetIndexHandler(&index);
    const int64_t memory_before = PeakMemory();
    const auto run_start = std::chrono::steady_clock::now();
    int32_t converted = 0;
    bool ok = document->MakeWordlist(chosen, bm_no_batch, converted, kCorpusIndexListType);
    const double run_seconds = SecondsSince(run_start);
    const auto save_start = std::chrono::steady_clock::now();
    // A view of the bytes inside the document, not a copy; the document has to live until
    // ProcessAfterWordHandling is done with them.
    const std::string_view settings(reinterpret_cast<const char*>(document->WordlistSettings.Bytes()),
                                    kWordlistSettingsSize);
    // A stopped run keeps the index as it was.
    const bool saved = ok && !gStopAsked && index.ProcessAfterWordHandling(settings, TQuillBenchStringlist{});
    const double save_seconds = SecondsSince(save_start);
    document->SetIndexHandler(nullptr);
    const double mb = static_cast<double>(chosen.TotalBytes()) / kBytesPerMB;
    std::printf("texts: %s (%s read, %s skipped), %s bytes\n", Grouped(chosen.FileCount()).c_str(),
                Grouped(document->StatsList().Count()).c_str(), Grouped(document->dudfiles.Count()).c_str(),
                Grouped(chosen.TotalBytes()).c_str());
    for (int32_t i = 0; i < document->dudfiles.Count(); ++i)
        std::printf("skipped: %s\n", N(document->dudfiles[i]).c_str());
    std::printf("collecting texts: %s s\n", Fixed(collect_seconds, 3).c_str());
    std::printf("making the index: %s s, %s MB/s\n", Fixed(run_seconds, 3).c_str(),
                Fixed(run_seconds > 0 ? mb / run_seconds : 0.0, 1).c_str());
    std::printf("saving the index: %s s\n", Fixed(save_seconds, 3).c_str());
    // The peak is read here, after the saving, so unlike in Run the figure covers both making and
    // saving the index.
    std::printf("peak memory: %s MB (%s MB for the run)\n",
                Fixed(static_cast<double>(PeakMemory()) / kBytesPerMB, 1).c_str(),
                Fixed(static_cast<double>(PeakMemory() - memory_before) / kBytesPerMB, 1).c_str());
    if (converted > 0)
        std::printf("texts converted to UTF-16 on disk: %s\n", Grouped(converted).c_str());
    if (gStopAsked)
        std::printf("stopped: the index is left as it was\n");
    // A stopped run ends here too, with exit code 1, because saved is false even when ok is true.
    // The handler's own error is preferred, then the general failure message, then the plain
    // sentence.
    if (!ok || !saved) {
        const UnicodeString& failure =
            !index.LastError().empty() ? index.LastError() : Global_FailureMessage();
        PrintError(failure.empty() ? std::string("the index could not be made") : N(failure));
        return kExitRunFailed;
    }
    std::printf("saved: %s\n", N(index.TokenOrderFilename()).c_str());
    PrintIndexTotals(index, document->StatsList());
    return 0;
}

// Only the places of options.places in the index options.index (PrintPlaces).
int Places(const TOptions& options) {
    // A bare statistics list is enough here, so no document is made. It stands before the index,
    // which keeps a pointer to it.
    TQBStatsList stats(EntriesClassOf<TStatsEntry>(), CurrentSignature(kToolWordList));
    TIndexHandler index(ifo_read_for_analysis, UTF8ToUnicode(options.index), &stats);
    if (!index.LoadedTheFiles()) {
        PrintError(N(index.LastError()));
        return kExitRunFailed;
    }
    // Without the time or the totals, the output is the count line and the places, plus a line for
    // the request if one was written.
    return PrintPlaces(index, stats, *options.places, false, options.request) ? 0 : kExitRunFailed;
}

// Chooses what to do from the options: with --index, texts mean making or extending the index and
// no texts mean reading it; otherwise --open decides between Open and Run. The name for messages
// is set first, since ParseCommandLine already prints errors.
int Main(int argc, char** argv) {
    driver::gProgram = kProgram;
    TOptions options;
    if (!ParseCommandLine(argc, argv, options))
        return kExitUsage;
    // Answered before the services start, so asking for help neither creates a settings file nor
    // touches the signal handling.
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    TProgramServices services;
    if (!options.index.empty()) {
        if (!options.texts.empty() || !options.chosen_files.empty())
            return MakeIndex(options);
        // The bare look-up is taken when places are all that is wanted; with --stats or --print,
        // LoadIndex prints the totals and the look-up's time as well.
        return options.places && !options.stats && options.print == 0 ? Places(options) : LoadIndex(options);
    }
    return options.open.empty() ? Run(options) : Open(options);
}

} // namespace
} // namespace phrasel

int main(int argc, char** argv) {
    // Catching here makes sure the stack is unwound, so the services are shut down before the
    // message is printed; an exception that nobody catches may end the program without running
    // destructors.
    try {
        return phrasel::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", phrasel::kProgram, e.what());
        return phrasel::kExitRunFailed;
    }
}
