#pragma once
// Compresses a snapshot's records into a zstd frame with a content checksum, handing the
// compressed bytes to a sink as they come; one writer (and its compressor's memory) serves frame
// after frame.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct ZSTD_CCtx_s;

namespace quillet {

class SnapshotFrameWriter {
  public:
    using Sink = std::function<void(std::string_view)>;

    SnapshotFrameWriter();
    ~SnapshotFrameWriter();
    SnapshotFrameWriter(const SnapshotFrameWriter&) = delete;
    SnapshotFrameWriter& operator=(const SnapshotFrameWriter&) = delete;

    // Starts a frame whose compressed bytes go to `sink`.
    void Begin(Sink sink);
    // Bytes of the frame's records; kept until some hundred kilobytes are ready to compress.
    void Add(std::string_view bytes);
    // Ends the frame: everything added is compressed and handed to the sink.
    void End();

  private:
    void Feed(std::string_view bytes, bool last);

    std::unique_ptr<ZSTD_CCtx_s, void (*)(ZSTD_CCtx_s*)> m_context;
    Sink m_sink;
    std::string m_block;
    std::string m_compressed;
};

}  // namespace quillet
