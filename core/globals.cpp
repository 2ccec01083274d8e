// Definitions of the player's globals, and their values before start-up.
#include <cstring>

#include "core/core.h"

SysInstance PlayerInstance;
Hwnd PlayerWindow;
std::uint16_t PlayerState;
std::uint64_t StepStart;
char ErrorText[ERROR_TEXT_SIZE];
char ScriptName[SCRIPT_NAME_SIZE];
bool ScriptNameTooLong;
char PlayerClassName[CLASS_NAME_SIZE];
char PlayerTitle[TITLE_SIZE];
LockFlagsRecord LockFlags;
Size16 ScreenSize;
Point16 SavedCursorPos;
SysRect SavedCursorClip;
Point16 PlayerCursorPos;
int ExitCode;
std::uint16_t WayOutTaken;

std::FILE* ScriptFile;
std::uint16_t ScriptEncoding;
int ScriptLineNumber;
std::uint16_t ScriptOpen;
ScriptLineRecord ScriptLine;
char VariableSlots[10][VARIABLE_SIZE];
bool VariableFromViewer[10];
char ButtonCaptions[2][BUTTON_CAPTION_SIZE];
PanelSettingsRecord PanelSettings;
AppStackRecord AppStack;
WindowWaitRecord WindowWait;
ControlWaitRecord ControlWait;
PanelAnchorRecord PanelAnchor;
std::uint16_t MouseOptions;
Size16 DesignSize;
Point16 ScriptCursorPos;
Hwnd TypedRunWindow;
RhythmRecord Rhythm;
EasedMoveRecord EasedMove;
PostedMoveRecord PostedMove;

PanelRequestRecord PanelRequest;
Hwnd OpenPanel;
PanelTextRecord PanelText;
MenuItemRecord MenuItems[MENU_ITEM_COUNT + 1];
char MenuChoice[TARGET_SIZE];
SysFont PanelFont;
SysFont PanelFaceFont;

// The initial settings; the commands change them for the rest of the run.
static constexpr PanelSettingsRecord kInitialPanelSettings = {
    .stepInterval = 1,
    .continueDelay = 0,
    .look3d = 1,
    .stopButtonMode = 2,
    .continueButtonMode = 2,
    .minFontPoints = 8,
    .ctlColorValue = 0,
    .ctlBlueValue = 18,
};

void GiveStartingValues() {
    ScriptLine = {};
    std::memset(VariableSlots, 0, sizeof VariableSlots);
    std::memset(VariableFromViewer, 0, sizeof VariableFromViewer);
    std::memset(ButtonCaptions, 0, sizeof ButtonCaptions);
    std::memset(ErrorText, 0, sizeof ErrorText);
    AppStack = {};
    WindowWait = {};
    ControlWait = {};
    PanelAnchor = {};
    PanelSettings = kInitialPanelSettings;
    PanelRequest = {};
    OpenPanel = 0;
    PanelText = {};
    std::memset(MenuItems, 0, sizeof MenuItems);
    std::memset(MenuChoice, 0, sizeof MenuChoice);
    PanelFont = 0;
    PanelFaceFont = 0;
}

void ResetPlayerGlobals() {
    if (ScriptOpen && ScriptFile) std::fclose(ScriptFile);
    PlayerInstance = 0;
    PlayerWindow = 0;
    PlayerState = 0;
    StepStart = 0;
    std::memset(ScriptName, 0, sizeof ScriptName);
    ScriptNameTooLong = false;
    std::memset(PlayerClassName, 0, sizeof PlayerClassName);
    std::memset(PlayerTitle, 0, sizeof PlayerTitle);
    LockFlags = {};
    ScreenSize = {};
    SavedCursorPos = {};
    SavedCursorClip = {};
    PlayerCursorPos = {};
    ExitCode = 0;
    WayOutTaken = 0;
    ScriptFile = nullptr;
    ScriptEncoding = ENCODING_ANSI;
    ScriptLineNumber = 0;
    ScriptOpen = 0;
    MouseOptions = 0;
    DesignSize = {};
    ScriptCursorPos = {};
    TypedRunWindow = 0;
    Rhythm = {};
    EasedMove = {};
    PostedMove = {};
    GiveStartingValues();
}
