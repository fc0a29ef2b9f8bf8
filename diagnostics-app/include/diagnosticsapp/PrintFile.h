#pragma once
// Where the print dialog's "print to file" puts the report, without windows:
// the file printed to last while its folder exists, else "report.pdf" in the
// home folder (the desktop's own default is the program's working folder).
// Any thread.
#include <string>

namespace PrintFile {

// The file to propose; `last` is the file printed to last (empty before any).
std::string proposed(const std::string& last, const std::string& home);
// "file://" and the absolute `path`, each byte other than a letter, a digit
// or one of "/-_.~" written as %XX.
std::string toURI(const std::string& path);
// The path of a "file://" URI with an empty or "localhost" host; empty for
// any other.
std::string fromURI(const std::string& uri);

}  // namespace PrintFile
