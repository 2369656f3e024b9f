#pragma once
// What a frame read, as its recording keeps it: every byte that can change
// what the game makes of the frame, and of the bytes that cannot (noise
// between the messages, a field's characters past the 255 it keeps, what is
// thrown away after the frame's end) only the first few thousand. Played
// again, the kept bytes give the game the same frame, and a peer that floods
// one endless field adds kilobytes to the recording, not gigabytes.
//
// It follows the messages as receiveState reads them: a message opens with
// its mark and is read field by field up to each field's separator; "@" (the
// position message's end or alone) and "~" end the frame's reading.
#include <cstdint>
#include <string>
#include <string_view>

namespace td {

class FrameBytes {
public:
    // Bytes that change nothing, kept in a frame as a sample of what came.
    static constexpr std::size_t idleKept = 4096;
    // The most of a frame's bytes of any kind, what it read before and after
    // its keys together: a frame that carries more messages than this is
    // recorded up to here (its replay may part there). Escaped, they fit the
    // longest line a recording may have (64 KB).
    static constexpr std::size_t mostKept = std::size_t{16} << 10;

    // Takes bytes the frame read, in order, and appends to `into` those kept.
    void add(std::string_view bytes, std::string& into);
    // The next frame's reading begins between messages.
    void frameEnded();
    // Bytes left out since the match began.
    std::uint64_t leftOut() const { return leftOut_; }

private:
    enum class At : std::uint8_t { between, field, done };
    bool keep(char c);

    At at_ = At::between;
    std::string_view separators_;         // the separators of the message's fields still to come
    std::size_t size_ = 0, counted_ = 0;  // the field as the game keeps it
    std::size_t idle_ = 0, kept_ = 0;     // in this frame
    std::uint64_t leftOut_ = 0;
};

}  // namespace td
