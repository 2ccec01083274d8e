// The entries libFuzzer calls in a fuzzer: each fuzzer defines the test of
// one input, and may define the start-up before the first.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
