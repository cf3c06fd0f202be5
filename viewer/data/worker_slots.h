#pragma once
// Fork-join worker threads of the codings here: `count` threads each run body(slot) once,
// slot 0..count-1, and write only their own part of the result. The starting thread blocks
// on a condition until every slot is done, waking every few milliseconds to run
// `whileWaiting` (the caller's message pump).

#include <functional>

// False when a body threw (the others still ran to their end).
bool RunWorkerSlots(int count, const std::function<void(int slot)>& body,
                    const std::function<void()>& whileWaiting = {});
