#pragma once
// Checks that a PDF document's cross-reference sections point at its own
// objects: the last "startxref" names a section (a table, or a stream of
// type XRef) and the document ends with the "%%EOF" line after it, closed
// by a line end as that of the section's offset; each section names the one
// before it (/Prev); every object
// in use that a section lists by offset must start there ("N G obj") inside
// the document; a stream it holds ends where its direct /Length says, and a
// deflated one decodes (not in an encrypted document). A document glued
// from other files' data, or with bytes overwritten where its objects,
// sections or deflated streams lie, fails.
#include <cstdint>

#include "fileinf/DataView.h"

namespace FileInf {

// The document lies in [0, end) of the view. False when a section cannot be
// found or read, cannot be decoded, or lists an object that is not where it
// says. Reads the view; never throws.
bool pdfCrossReferenceHolds(Utils::DataView& view, uint64_t end);

// Where the next object header at or after `from` claims its object runs to:
// past its stream's data and "endstream" when its dictionary gives the
// stream a direct /Length; for deflated data without one, as far as it
// decodes; for an image without one, to its "endstream" or a JPEG's end
// marker, or as far as its pixels uncompressed would take; 0 when no object
// starts within a few KiB of `from` or it claims nothing. Never throws for
// lack of data.
uint64_t pdfObjectClaimedEnd(Utils::DataView& view, uint64_t from);

}  // namespace FileInf
