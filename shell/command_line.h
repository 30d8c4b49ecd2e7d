#pragma once
// The command line: the tool is started by the user, by the controller or by another tool, and
// its parameters can name a file to open, name the tool that asks for a concordance (its request
// then lies in the private temporary folder, shell/request_file.h), carry one-letter switches and
// ask for a log. ParseCommandLine turns them into one TQBParamsFound, which the first idle moment
// acts on (StartRequestOf says how).
//
// Parameters are ordinary arguments (argv), never a command string: nothing is split, expanded or
// run. A log file is named only by "/log:FILE" in one parameter; a following parameter is never
// taken as the log, so "/log results.cnc" cannot turn a result file into a log.

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// Tool numbers 0 .. kNoToolWanted - 1 are compared with the parameters; kNoToolWanted stands for
// no tool named.
inline constexpr uint8_t kNoToolWanted = 21;

// Members of TQBParamsFound::parms_found (bit values of the 16-bit set).
inline constexpr uint16_t kParmLog = 1;      // "/log" or "/log:FILE"
inline constexpr uint16_t kParmToolName = 4; // a parameter equal to a tool's short file name
inline constexpr uint16_t kParmSwitchC = 8;
inline constexpr uint16_t kParmSwitchK = 16;
inline constexpr uint16_t kParmSwitchW = 32;
inline constexpr uint16_t kParmSwitchI = 64;
inline constexpr uint16_t kParmSwitchG = 128;
inline constexpr uint16_t kParmSwitchF = 256;

struct TQBParamsFound {
    // Every parameter that is not a switch nor the log switch, joined with one blank, in order.
    UnicodeString formatted_params;
    // The log file in force after a log switch; empty otherwise.
    UnicodeString logfilename;
    uint16_t parms_found = 0;
    // The last tool named among the parameters; kNoToolWanted when none is.
    uint8_t tool_wanted = kNoToolWanted;

    bool Has(uint16_t member) const { return (parms_found & member) != 0; }
};

// The word that names a tool on a command line, which is also its part of request-file names:
// 0 "wordlist", 1 "phrasel" (this program), 2 "keywords", 4 "controller", 7 "index", any other
// number below kNoToolWanted "tool<number>"; empty from kNoToolWanted on.
UnicodeString GetShortToolFilename(int32_t tool);

// The default log of "/log" alone: "QBlog.txt" in the private temporary folder (platform/files.h,
// TempFolder), or the logging's own default when that folder can't be used.
UnicodeString DefaultCommandLineLogFilename();

// Clears params, sets tool_wanted to kNoToolWanted and fills it from parameters (the program's
// arguments after its own name). An empty parameter is skipped. In turn each parameter is:
// - "/log" or "/log:FILE" (case matters): logging goes to FILE, or to the default log when FILE
//   is missing or empty; logfilename := the logging's file name; bit 1; logging is switched on
//   and a new log section started. Not part of formatted_params.
// - two characters, the first "-", "/" or "\" and not "//" or "\\": a switch. Its second
//   character, upper case only, sets one bit (C 8, F 256, G 128, I 64, K 16, W 32); any other is
//   ignored. Not part of formatted_params.
// - anything else: compared case-sensitively with the short file name of each tool 0 to 20; a
//   match sets bit 4 and tool_wanted (a later match wins). Appended to formatted_params either way.
void ParseCommandLine(const std::vector<UnicodeString>& parameters, TQBParamsFound& params);

// The arguments after argv[0] as texts (bytes that are not UTF-8 kept as in file names,
// platform/files.h UnicodeFromPath).
std::vector<UnicodeString> CommandLineParameters(int argc, const char* const* argv);

// What the first idle moment does with a parsed command line.
enum class TStartRequest : uint8_t {
    kOpenNamedFile,    // formatted_params, when it names an existing file, is opened
    kOtherToolRequest, // another tool asks for a concordance: its request file is read
    kHandedSearchWord, // this tool with switch F: the search word handed over in the settings
};
// A tool other than none and this tool (1) is another tool's request; this tool with switch F
// is a concordance of the handed-over search word; anything else opens formatted_params.
TStartRequest StartRequestOf(const TQBParamsFound& params);

} // namespace phrasel
