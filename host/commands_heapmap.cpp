// heap-map H FILE.svg: a heap of the memory service drawn as a picture
// (heap_map.h), written with the C runtime's file functions.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "args.h"
#include "heap_map.h"
#include "services.h"

namespace zvshost {

namespace {

std::string Counted(size_t count, const char *thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace

Status HeapMapCommand(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    const char *path = args[1].c_str();
    UseMem(session);
    HeapShape shape;
    if (!GatherHeapShape(heap, shape))
        return session.Failed("%s is not a heap of the memory service", Hex(heap).c_str());

    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) return session.Failed("cannot write \"%s\": %s", path, std::strerror(errno));
    HeapMapCounts counts;
    bool written = WriteHeapMap(file, shape, counts);
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        // Half a picture would read as a smaller heap.
        std::remove(path);
        return session.Failed("cannot write \"%s\": %s", path, std::strerror(error));
    }
    std::printf("heap map of heap %s in %s: %s (%s in %s), %s%s\n", Hex(shape.heap).c_str(), path,
                Counted(counts.segmentRows, "segment").c_str(), Counted(counts.blocks, "block").c_str(),
                Counted(counts.cells, "cell").c_str(), Counted(counts.largeRows, "large block").c_str(),
                shape.cut ? "; the walk was cut" : "");
    return Status::Ok;
}

}  // namespace zvshost
