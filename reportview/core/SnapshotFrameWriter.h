#pragma once
// Compresses runs of snapshot records into zstd frames that each stand alone (with a content
// checksum), so frames made at different times can be put one after another in a snapshot file.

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
