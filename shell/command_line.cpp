/*
 * Turns the program's arguments into one record and reads from it how the program should start.
 * CommandLineParameters makes texts of argv, ParseCommandLine sorts each text into log switch,
 * letter switch or plain text, and StartRequestOf judges the finished record only. Parsing has a
 * side effect: a log switch changes the logging shared by the whole program while the loop is
 * still running.
 */
#include "shell/command_line.h"

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/logging.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kLogSwitch = u"/log";
constexpr char16_t kLogFileSeparator = u':';
constexpr UnicodeStringView kDefaultLogShortName = u"QBlog.txt";

// The bit of a switch letter; 0 for a letter that sets nothing (lower case included).
uint16_t SwitchBit(char16_t letter) {
    switch (letter) {
    case u'C':
        return kParmSwitchC;
    case u'F':
        return kParmSwitchF;
    case u'G':
        return kParmSwitchG;
    case u'I':
        return kParmSwitchI;
    case u'K':
        return kParmSwitchK;
    case u'W':
        return kParmSwitchW;
    default:
        return 0;
    }
}

// The length is tested first, so "/home/a.cnc" counts as text and parameter[0] exists. "-5" still
// passes as a switch: it sets no bit, but it is kept out of formatted_params.
bool IsSwitch(UnicodeStringView parameter) {
    if (parameter.size() != 2)
        return false;
    const char16_t lead = parameter[0];
    if (lead != u'-' && lead != u'/' && lead != u'\\')
        return false;
    return parameter != u"//" && parameter != u"\\\\";
}

// "/log" alone (an empty name) or "/log:" followed by the name.
bool IsLogSwitch(UnicodeStringView parameter, UnicodeString& name) {
    if (parameter == kLogSwitch) {
        name.clear();
        return true;
    }
    // "/log" has four characters, so in "/log:a.txt" the separator is at index 4 and the name
    // starts at 5. "/logs" has no separator there and stays ordinary text.
    if (parameter.size() > kLogSwitch.size() && parameter.substr(0, kLogSwitch.size()) == kLogSwitch &&
        parameter[kLogSwitch.size()] == kLogFileSeparator) {
        name = UnicodeString(parameter.substr(kLogSwitch.size() + 1));
        return true;
    }
    return false;
}

void StartLog(UnicodeStringView name, TQBParamsFound& params) {
    SetLogFilename(name.empty() ? UnicodeString(DefaultCommandLineLogFilename()) : UnicodeString(name));
    // Read back after the setting, so the record shows the name the logging itself reports.
    // Logging is switched on only after the name is set, so the new section belongs to the new
    // file.
    params.logfilename = LogFilename();
    params.parms_found |= kParmLog;
    SetLoggingOn(true);
    StartNewLogSection();
}

} // namespace

UnicodeString GetShortToolFilename(int32_t tool) {
    switch (tool) {
    case kToolWordList:
        return u"wordlist";
    case kToolConcordance:
        return u"phrasel";
    case kToolKeyWords:
        return u"keywords";
    case kToolController:
        return u"controller";
    case kToolIndexUser:
        return u"index";
    default:
        break;
    }
    if (tool < 0 || tool >= kNoToolWanted)
        return {};
    const std::string digits = std::to_string(tool);
    return u"tool" + UnicodeString(digits.begin(), digits.end());
}

UnicodeString DefaultCommandLineLogFilename() {
    const UnicodeString folder = TempFolder();
    if (folder.empty())
        return DefaultLogFilename();
    return folder + UnicodeString(kDefaultLogShortName);
}

void ParseCommandLine(const std::vector<UnicodeString>& parameters, TQBParamsFound& params) {
    params = TQBParamsFound();
    for (const UnicodeString& parameter : parameters) {
        if (parameter.empty())
            continue;
        UnicodeString log_name;
        if (IsLogSwitch(parameter, log_name)) {
            StartLog(log_name, params);
            continue;
        }
        if (IsSwitch(parameter)) {
            params.parms_found |= SwitchBit(parameter[1]);
            continue;
        }
        // The two parameters "keywords" and "a.cnc" give tool_wanted 2 and the text "keywords
        // a.cnc": the break leaves only this inner loop, so the name is appended as well.
        for (int32_t tool = 0; tool < kNoToolWanted; ++tool) {
            if (parameter == GetShortToolFilename(tool)) {
                params.parms_found |= kParmToolName;
                params.tool_wanted = static_cast<uint8_t>(tool);
                break;
            }
        }
        if (!params.formatted_params.empty())
            params.formatted_params += u' ';
        params.formatted_params += parameter;
    }
}

std::vector<UnicodeString> CommandLineParameters(int argc, const char* const* argv) {
    std::vector<UnicodeString> parameters;
    // A null entry becomes an empty text, which ParseCommandLine skips.
    for (int i = 1; i < argc; ++i)
        parameters.push_back(argv[i] ? UnicodeFromPath(std::filesystem::path(argv[i])) : UnicodeString());
    return parameters;
}

TStartRequest StartRequestOf(const TQBParamsFound& params) {
    // Another tool's name outranks switch F: "wordlist" with "-F" is still kOtherToolRequest. F
    // without a tool name falls through to opening a file.
    if (params.tool_wanted != kNoToolWanted && params.tool_wanted != kToolConcordance)
        return TStartRequest::kOtherToolRequest;
    if (params.tool_wanted == kToolConcordance && params.Has(kParmSwitchF))
        return TStartRequest::kHandedSearchWord;
    return TStartRequest::kOpenNamedFile;
}

} // namespace phrasel
