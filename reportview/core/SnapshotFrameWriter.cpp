#include "reportview/core/SnapshotFrameWriter.h"

#include <zstd.h>

#include "platform/Error.h"

namespace quillet {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

void FreeContext(ZSTD_CCtx* context) {
    ZSTD_freeCCtx(context);
}

}  // namespace

SnapshotFrameWriter::SnapshotFrameWriter() : m_context(ZSTD_createCCtx(), &FreeContext) {
    if (!m_context) {
        throw platform::RuntimeError(platform::errnum::kOutOfMemory, "SnapshotRecorder");
    }
    // The records are mostly numbers and name ends that repeat little, so slower levels gain
    // little: level -1 packs them to within a twelfth of level 3 at three times its speed, and
    // what is compressed when the walk has ended is added to the scan's time.
    ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_compressionLevel, -1);
    // A window of 128 KB finds nearly every repeat a larger one would, and the compressor's
    // buffers stay small: fresh memory is costly at the end of a scan.
    ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_windowLog, 17);
    ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_checksumFlag, 1);
    m_compressed.resize(ZSTD_CStreamOutSize());
}

SnapshotFrameWriter::~SnapshotFrameWriter() = default;

void SnapshotFrameWriter::Begin(Sink sink) {
    ZSTD_CCtx_reset(m_context.get(), ZSTD_reset_session_only);
    m_sink = std::move(sink);
    m_block.clear();
}

void SnapshotFrameWriter::Add(std::string_view bytes) {
    m_block += bytes;
    if (m_block.size() >= kBlockBytes) {
        Feed(m_block, false);
        m_block.clear();
    }
}

void SnapshotFrameWriter::End() {
    Feed(m_block, true);
    m_block.clear();
    m_sink = nullptr;
}

void SnapshotFrameWriter::Feed(std::string_view bytes, bool last) {
    const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    for (;;) {
        ZSTD_outBuffer out{m_compressed.data(), m_compressed.size(), 0};
        const std::size_t left = ZSTD_compressStream2(m_context.get(), &out, &in, mode);
        if (ZSTD_isError(left)) {
            throw platform::Error(platform::errnum::kInvalidArgument, "SnapshotRecorder",
                                  ZSTD_getErrorName(left));
        }
        if (out.pos > 0) {
            m_sink(std::string_view(m_compressed.data(), out.pos));
        }
        if (last ? left == 0 : in.pos == in.size) {
            return;
        }
    }
}

}  // namespace quillet
