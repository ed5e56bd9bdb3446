#pragma once
// What QPDF reads of a PDF's pages before anything is drawn: how many there are, each page's
// content streams' decoded size (counted as they are decoded, and stopped past a budget), and
// whether a page's resources name images or forms. Plain standard types: this file is compiled
// apart from Qt, as QPDF's headers need (clang 14 cannot take them in C++20).

#include <cstddef>
#include <string>
#include <vector>

namespace bresolan {

struct PdfPageShape
{
    std::size_t contentBytes = 0;
    bool drawsObjects = false; // images or forms among its resources
};

struct PdfShapes
{
    std::size_t pageCount = 0;
    std::vector<PdfPageShape> pages; // empty when pageCount exceeds the limit
    int overBudgetPage = -1;         // the first page (from 0) whose content exceeds the budget
    bool encrypted = false;
    std::string unreadable;          // QPDF's reason when the file cannot be read
};

// Reads the pages of `size` bytes at `data`, at most `pageLimit` of them and `budget` decoded
// content bytes a page.
PdfShapes readPdfShapes(const char *data, std::size_t size, std::size_t budget, std::size_t pageLimit);

} // namespace bresolan
