#pragma once
// What the printing tests read back from the PDF files they print to.

#include <regex>
#include <string>

namespace phrasel::testing_support {

// The sheets of a PDF: its page objects ("/Type /Page", not the "/Pages" tree).
inline int PdfPageCount(const std::string& pdf) {
    static const std::regex page(R"(/Type\s*/Page(?![a-zA-Z]))");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

} // namespace phrasel::testing_support
