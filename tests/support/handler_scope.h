// A handler scope of the default "SAM " around one operation, telling
// whether an exception landed in it instead of the operation returning.
#pragma once

#include <zvssn31.h>

#include <csetjmp>
#include <cstdint>

namespace zvstest {

// The operation's result, or the code of the exception that landed.
struct Outcome {
    bool landed;
    uint32_t code;
    uint32_t result;
};

// Runs op(context) inside a handler scope. The jump lands in this very
// function; nothing between here and the raise may have a destructor.
inline Outcome RunInFrame(uint32_t (*op)(void *context), void *context) {
    HandlerFrame frame;
    volatile bool landed = false;
    volatile uint32_t result = 0;
    ORVSAMHandlerBegin(nullptr, &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0)
        result = op(context);
    else
        landed = true;
    const uint32_t code = landed ? frame.code : 0;
    ORVSAMHandlerEnd(nullptr);
    return {landed, code, result};
}

}  // namespace zvstest
