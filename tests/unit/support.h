// Shared pieces of the unit tests: expected-event tables, the one comparer
// that shows how a recorded sequence differs from its table, and fixtures
// that write scripts to a temporary folder and drive the player on the
// simulated desktop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "harness/sim_player.h"
#include "platform/winconst.h"
#include "panels/panels.h"
#include "script/script.h"
#include "shell/scheduler.h"
#include "core/core.h"

namespace kvtest {

// One expected event.  Windows are named by their index in the fixture's
// Targets(), so that the tables can be static.
struct Row {
    sim::Kind kind;
    int target = 0;
    unsigned message = 0;
    std::uint64_t wParam = 0;
    std::uint32_t lParam = 0;
    int value = 0;
    bool flag = false;
    const char* text = "";
};

constexpr int kNoWindow = -1;

constexpr Row Post(unsigned message, std::uint64_t wParam, std::uint32_t lParam, int target = 0) {
    return {sim::Kind::Post, target, message, wParam, lParam};
}
constexpr Row KeyDown(unsigned vk) { return {.kind = sim::Kind::KeyState, .value = int(vk), .flag = true}; }
constexpr Row KeyUp(unsigned vk) { return {.kind = sim::Kind::KeyState, .value = int(vk), .flag = false}; }
constexpr Row Pump() { return {.kind = sim::Kind::Pump}; }
constexpr Row StepEnd() { return {.kind = sim::Kind::Note, .text = "step"}; }
constexpr Row ShowCursor(int newCount) { return {.kind = sim::Kind::ShowCursor, .value = newCount, .flag = true}; }
constexpr Row HideCursor(int newCount) { return {.kind = sim::Kind::ShowCursor, .value = newCount, .flag = false}; }
constexpr Row InputOn() { return {.kind = sim::Kind::HardwareInput, .value = 1}; }
constexpr Row InputOff() { return {.kind = sim::Kind::HardwareInput, .value = 0}; }
constexpr Row Hook(int target) { return {.kind = sim::Kind::Hook, .target = target}; }
constexpr Row Unhook() { return {.kind = sim::Kind::Unhook}; }
constexpr Row ClipNone() { return {.kind = sim::Kind::Clip}; }
constexpr Row SetActive(int target) { return {.kind = sim::Kind::SetActive, .target = target}; }
constexpr Row SetFocus(int target) { return {.kind = sim::Kind::SetFocus, .target = target}; }
constexpr Row ShowWindow(int target, int command) {
    return {.kind = sim::Kind::ShowWindow, .target = target, .value = command};
}

// The events of the typing tables: posted messages, key states, pumps and
// the step marks.
inline const std::initializer_list<sim::Kind> TypingKinds = {sim::Kind::Post, sim::Kind::KeyState,
                                                             sim::Kind::Pump, sim::Kind::Note};

// Compares a recorded sequence with its table, event by event, and on a
// difference shows both side by side with the differing lines marked.
::testing::AssertionResult SameEvents(const std::vector<sim::Event>& actual, std::span<const Row> expected,
                                      const std::vector<Hwnd>& targets);

// A fresh desktop and player for every test, run in a temporary folder that
// holds the test's scripts.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a script file into the test's folder; returns its file name.
    std::string WriteScript(const std::string& text, const std::string& name = "script.txt");
    std::filesystem::path folder;

private:
    std::filesystem::path previousFolder;
};

// The engine driven step by step, as the scheduler would in STATE_NEXT,
// without a message loop.  An editor window has the focus.
class StepTest : public SimTest {
protected:
    void SetUp() override;
    // Writes the script, gives the globals their start-up values and opens
    // it as the first tick does; the log is marked behind the opening.
    void Open(const std::string& script);
    void Step();                    // one ScriptStep, then a step mark in the log
    int StepToEnd(int limit = 2000);  // until shell.state leaves STATE_NEXT; returns the steps
    std::vector<sim::Event> Events(std::initializer_list<sim::Kind> kinds = TypingKinds) const;
    std::vector<Hwnd> Targets() const { return {editor, other}; }
    // The text that reached the windows: WM_CHAR as its character, a blank's
    // key-down as " ", any other key-down as "<xx>"; key-ups are left out.
    std::string Typed() const;
    // The player window the scheduler's tests need.
    void MakePlayerWindow();

    Hwnd editor = 0;
    Hwnd other = 0;
    std::size_t mark = 0;
};

// Whole runs through PlayerMain, from start-up to the end of its loop.
class RunTest : public SimTest {
protected:
    // Writes the script (unless it is null) and runs the player with the
    // command line; a hang or runaway fails the test.
    int Run(const char* script, const std::string& commandLine = "script.txt");
    std::vector<sim::Event> Boxes() const { return sim::Since(0, {sim::Kind::MessageBox}); }
    std::vector<sim::Event> Posts() const { return sim::Since(0, {sim::Kind::Post}); }
};

std::string TypedText(const std::vector<sim::Event>& events);

}  // namespace kvtest
