// What the files of the Win32 platform layer share: the casts between the
// platform's handles and the system's, the engine's text, and the state that
// more than one facility reads.  Values pass through unchanged: the engine's
// constants (platform/winconst.h) are the platform's own numbers.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/kvguard/guard_record.h"

inline HWND H(Hwnd window) { return reinterpret_cast<HWND>(window); }
inline Hwnd W(HWND window) { return reinterpret_cast<Hwnd>(window); }
inline HINSTANCE Module() { return GetModuleHandleA(nullptr); }

// The engine's text (text_win32.cpp), in the encoding SysSetTextEncoding set.
std::wstring WideText(const char* text);
std::string EngineText(const wchar_t* text);
int CopyText(const std::string& text, char* buffer, int size);
UINT TextCodePage();  // CP_UTF8 or the system's 8-bit code page

// The paced timer (timer_win32.cpp): its tick reaches the window's
// trampoline as this message, which hands it on as the timer's WM_TIMER.
constexpr UINT kPacedTick = WM_APP + 0x2B1;
extern bool g_pacedReady;
bool KillPaced(HWND window, UINT id, bool everyId);
bool TakePacedTick(HWND window, WPARAM id, LPARAM serial);

// The guard (guard_win32.cpp): the record of what the player holds.
extern GuardRecord* g_record;
void StartGuard();

// Programs that have stopped handling messages (programs_win32.cpp).
bool Responds(HWND window);

// The input shared with the program in front (shared_input_win32.cpp).
extern DWORD g_attachedThread;
extern int g_ownWindowInFront;
extern int g_cursorChange;
void RecordSharedInput();
void LeaveSharedInput();
DWORD ThreadOf(HWND window);
void FollowForeground();
void ShareDesktopInputIfAlone();
void SettleDesktopCursor();

// Yielding to the programs posted to (yield_win32.cpp).
void NotePost(HWND window);
// A console window's host takes no posted characters: keys and characters
// go into its console's input (console_win32.cpp).
bool IsConsoleWindow(HWND window);
// Types the character into the window's console; false when it cannot.
bool TypeIntoConsole(HWND window, std::uint32_t character);
// Gives a posted key message to the window's console as the key's record;
// false when it cannot (the message is then posted).
bool PressInConsole(HWND window, UINT message, WPARAM key, LPARAM lParam);
void YieldToOthers();

// The input thread (input_thread_win32.cpp): it holds the low-level hooks
// and keeps the viewer's keys readable while the program in front hangs.
bool StartInputThread();  // false when it could not start (the hooks then stay on the caller's thread)
bool OnInputThread();
void RunOnInputThread(void (*call)(void*), void* context);  // and waits for it
HWND InputThreadWindow();
// While on, the input thread takes the X input focus when the window in
// front stops answering, so that the viewer's keys are read all the same.
void KeepKeysReadable(bool keep);
// A window of the player's is about to come to the front, the player's thread
// on its own input: the keys the input thread reads while it holds the X
// focus go to that input from the first one on.
void HandKeysToPlayer();

