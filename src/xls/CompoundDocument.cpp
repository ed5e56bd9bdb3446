/*
 * Packs a workbook stream into an in-memory compound document with libgsf: a memory sink, a
 * compound-document root on it, and one child stream named Workbook. Every failing step throws
 * WriteError naming that step, with libgsf's message added when the output carries an error. The
 * child is closed before the root, and the bytes are read from the sink only after the root has
 * been closed.
 */
#include "xls/CompoundDocument.h"

#include <memory>
#include <mutex>
#include <string>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include "xls/GsfHandle.h"
#include "xls/WriteError.h"

namespace bresolan::xls {

namespace {

// output is null when even the memory sink could not be made; the message then names only the
// step.
[[noreturn]] void fail(GsfOutput *output, const char *step)
{
    std::string text = std::string("compound document: ") + step;
    if (const GError *error = output ? gsf_output_error(output) : nullptr)
        text += std::string(": ") + error->message;
    throw WriteError(text);
}

} // namespace

void initialiseGsf()
{
    // gsf_init runs once per process, even when several threads export at the same time.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

std::vector<std::uint8_t> wrapInCompoundDocument(std::span<const std::uint8_t> workbookStream)
{
    initialiseGsf();

    GsfHandle<GsfOutput> memory(gsf_output_memory_new());
    if (!memory)
        fail(nullptr, "cannot create the memory sink");
    GsfHandle<GsfOutfile> root(gsf_outfile_msole_new(memory.get()));
    if (!root)
        fail(memory.get(), "cannot create the root storage");
    GsfHandle<GsfOutput> stream(gsf_outfile_new_child(root.get(), "Workbook", FALSE));
    if (!stream)
        fail(GSF_OUTPUT(root.get()), "cannot create the Workbook stream");

    if (!gsf_output_write(stream.get(), workbookStream.size(), workbookStream.data()))
        fail(stream.get(), "cannot write the Workbook stream");
    if (!gsf_output_close(stream.get()))
        fail(stream.get(), "cannot close the Workbook stream");
    // Closing the root lays out the directory and allocation tables and closes the sink.
    if (!gsf_output_close(GSF_OUTPUT(root.get())))
        fail(GSF_OUTPUT(root.get()), "cannot close the root storage");

    const auto size = static_cast<std::size_t>(gsf_output_size(memory.get()));
    const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    if (size > 0 && !bytes)
        fail(memory.get(), "no document bytes");
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

} // namespace bresolan::xls
