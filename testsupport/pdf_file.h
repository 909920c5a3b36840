// What tests check of a PDF file: that it is one, and how many pages it has.
#pragma once

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

struct PdfFile {
    bool isPdf = false;  // the file starts with "%PDF"
    int pages = 0;       // page objects ("/Type /Page"), not the page tree ("/Type /Pages")
};

inline PdfFile ReadPdfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PdfFile pdf;
    pdf.isPdf = bytes.rfind("%PDF", 0) == 0;
    for (size_t at = bytes.find("/Type"); at != std::string::npos; at = bytes.find("/Type", at)) {
        at += 5;
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        if (bytes.compare(at, 5, "/Page") != 0) continue;
        at += 5;
        if (at == bytes.size() || !std::isalnum(static_cast<unsigned char>(bytes[at]))) ++pdf.pages;
    }
    return pdf;
}
