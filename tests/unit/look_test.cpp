// The panels' 3-D look on the simulated desktop: the frames rendered into
// the controls' pixels, the enlargement of framed statics, the effective
// style and depth, the colour requests, the read-only edits, the combo
// boxes, the strip and the order of the clean-up, and whole panels that
// leave no property and no GDI object behind.
#include <cstdio>
#include <string>
#include <vector>

#include "look/look.h"
#include "resources/korvel.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

constexpr SysColor kRed = 0x0000FF;  // what the test panel's controls fill with

std::intptr_t TestPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    return look::LookDialogMessage(panel, message, wParam, lParam);
}

// A panel of the look with controls made by the test; Init runs the look's
// set-up on them.
class Look : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        panel = sim::AddControl({.className = "#32770", .style = WS_POPUP | WS_VISIBLE | WS_DLGFRAME,
                                 .rect = {100, 100, 400, 300}});
        sim::MakeDialogWindow(panel, TestPanelProc);
    }
    Hwnd Add(const char* cls, std::uint32_t style, SysRect rect, int id = 0, Hwnd parent = 0) {
        return sim::AddControl({.parent = parent ? parent : panel, .className = cls,
                                .style = style | WS_CHILD | WS_VISIBLE, .rect = rect, .id = id});
    }
    void Init() { look::LookDialogMessage(panel, WM_INITDIALOG, 0, 0); }
    void Destroy() { SysDestroyWindow(panel); }
    std::vector<std::string> GdiCalls(std::size_t from) const {
        std::vector<std::string> calls;
        for (const sim::Event& e : sim::Since(from, {sim::Kind::Gdi})) calls.push_back(e.text);
        return calls;
    }
    Hwnd panel = 0;
};

// ---- the frames, pixel by pixel -----------------------------------------------------

// A control of w x h whose own paint fills it red ("."), framed by the
// look; W white, D dark grey, L light grey.
class Frames : public Look {
protected:
    static std::intptr_t RedPanelProc(Hwnd, unsigned message, WParam, LParam) {
        static SysGdiObject red = 0;
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            if (!sim::Gdi(red)) red = SysCreateSolidBrush(kRed);
            return static_cast<std::intptr_t>(red);
        }
        return 0;
    }
    std::vector<std::string> Render(int style, int depth, int w, int h, const char* cls = "Button",
                                    std::uint32_t controlStyle = 0) {
        sim::MakeDialogWindow(panel, RedPanelProc);
        const Hwnd control = Add(cls, controlStyle, {10, 10, 10 + w, 10 + h});
        SysSetProp(control, "CtlStyle", static_cast<std::uint16_t>(style));
        SysSetProp(control, "CtlDepth", static_cast<std::uint16_t>(depth));
        look::SubclassControl(control, look::FramedControlProc);
        sim::PaintWindow(control);
        return Picture(control);
    }
    static std::vector<std::string> Picture(Hwnd control) {
        std::vector<std::string> rows;
        const sim::Canvas* c = sim::WindowCanvas(control);
        if (!c) return rows;
        for (int y = 0; y < c->height; ++y) {
            std::string row;
            for (int x = 0; x < c->width; ++x) {
                switch (c->At(x, y)) {
                    case 0xFFFFFF: row += 'W'; break;
                    case 0x808080: row += 'D'; break;
                    case 0xC0C0C0: row += 'L'; break;
                    case kRed: row += '.'; break;
                    case 0x000000: row += 'B'; break;
                    default: row += '?'; break;
                }
            }
            rows.push_back(row);
        }
        return rows;
    }
};

struct FrameCase {
    const char* name;
    int style, depth, w, h;
    std::vector<std::string> rows;
};

const FrameCase kFrames[] = {
    {"raised_default_depth_is_one", 1, 0, 6, 4, {"WWWWWD", "W....D", "W....D", "DDDDDD"}},
    {"sunken_default_depth_is_one", 2, 0, 6, 4, {"DDDDDW", "D....W", "D....W", "WWWWWW"}},
    {"raised_bezel_default_depth_is_two", 3, 0, 6, 5, {"WWWWWD", "WDDDWD", "WD..WD", "WWWWWD", "DDDDDD"}},
    {"raised_bezel_four_rings", 3, 4, 10, 10,
     {"WWWWWWWWWD", "WLLLLLLLLD", "WLLLLLLLLD", "WLLDDDWLLD", "WLLD..WLLD", "WLLD..WLLD", "WLLWWWWLLD",
      "WLLLLLLLLD", "WLLLLLLLLD", "DDDDDDDDDD"}},
    {"sunken_bezel_four_rings", 4, 4, 10, 10,
     {"DDDDDDDDDW", "DLLLLLLLLW", "DLLLLLLLLW", "DLLWWWDLLW", "DLLW..DLLW", "DLLW..DLLW", "DLLDDDDLLW",
      "DLLLLLLLLW", "DLLLLLLLLW", "WWWWWWWWWW"}},
    {"raised_bezel_of_one_ring_is_raised", 3, 1, 6, 4, {"WWWWWD", "W....D", "W....D", "DDDDDD"}},
    {"sunken_bezel_of_one_ring_is_sunken", 4, 1, 6, 4, {"DDDDDW", "D....W", "D....W", "WWWWWW"}},
    {"other_style_without_depth_draws_nothing", 7, 0, 6, 4, {"......", "......", "......", "......"}},
    {"other_style_is_flat_dark_grey", 7, 2, 6, 6, {"DDDDDD", "DDDDDD", "DD..DD", "DD..DD", "DDDDDD", "DDDDDD"}},
    {"depth_of_0x8000_or_more_draws_nothing", 1, 0x8000, 4, 3, {"....", "....", "...."}},
    // Narrower than twice the depth: one ring on the left and right (w/2),
    // the top and bottom go on, their end points deciding.
    {"narrow", 1, 4, 3, 10, {"WWD", "WWD", "W.W", "WWW", "W.D", "W.D", "DDD", "D.D", "WDD", "DDD"}},
    // Lower than twice the depth: one ring at the top and bottom.
    {"low", 2, 3, 8, 2, {"DDDDDDDW", "WWDWWWWW"}},
};

class FrameRings : public Frames, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameRings, AsTheTableDraws) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(Render(c.style, c.depth, c.w, c.h), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Look, FrameRings, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frames, SunkenOnABorderedEditReplacesItsBlackBorder) {
    EXPECT_EQ(Render(2, 0, 6, 4, "Edit", WS_BORDER), (std::vector<std::string>{"DDDDDW", "D....W", "D....W", "WWWWWW"}));
}

TEST_F(Frames, APaintMakesItsPensAndDeletesThemWithTheDcReleased) {
    const std::size_t from = sim::LogSize();
    Render(1, 1, 4, 3);
    std::vector<std::string> calls;
    for (const std::string& call : GdiCalls(from))
        if (call.rfind("Set", 0) != 0 && call.rfind("CreateSolidBrush", 0) != 0) calls.push_back(call);
    // The kept pen (the default black one) goes back before the pens are deleted.
    const std::vector<std::string> want = {
        "CreatePen 0 1 FFFFFF", "CreatePen 0 1 808080", "CreatePen 0 1 C0C0C0", "SelectObject pen 808080",
        "SelectObject pen FFFFFF", "MoveTo 0,2", "LineTo 0,0", "MoveTo 0,0", "LineTo 4,0",
        "SelectObject pen 808080", "MoveTo 3,0", "LineTo 3,3", "MoveTo 3,2", "LineTo -1,2",
        "SelectObject pen 000000", "DeleteObject pen", "DeleteObject pen", "DeleteObject pen",
    };
    EXPECT_EQ(calls, want);
    EXPECT_EQ(sim::LiveGdiObjects(), 1);  // the test panel's red brush only
}

// ---- the enlargement of framed statics ---------------------------------------------------

struct EnlargeCase {
    const char* name;
    std::uint32_t style;
    SysRect rect;  // in the panel's client area
    bool enlarged;
};

const EnlargeCase kEnlarge[] = {
    {"plain_static", SS_LEFT, {10, 12, 50, 30}, true},
    {"centred_static", SS_CENTER, {10, 12, 50, 30}, true},
    {"black_rect_kind", SS_BLACKRECT, {10, 12, 50, 30}, false},
    {"black_frame_kind", SS_BLACKFRAME, {10, 12, 50, 30}, false},
    {"white_frame_kind", SS_WHITEFRAME, {10, 12, 50, 30}, false},
    {"icon_kind_is_enlarged", SS_ICON, {10, 12, 50, 30}, true},
    {"bordered", SS_LEFT | WS_BORDER, {10, 12, 50, 30}, false},
    {"at_x_0", SS_LEFT, {0, 12, 40, 30}, false},
    {"at_y_0", SS_LEFT, {10, 0, 50, 18}, false},
};

class Enlargement : public Look, public ::testing::WithParamInterface<EnlargeCase> {};

TEST_P(Enlargement, OnceOrNever) {
    const EnlargeCase& c = GetParam();
    const Hwnd control = Add("Static", c.style, c.rect);
    Init();
    SysSetProp(control, "CtlStyle", 1);
    SysRect before{};
    SysGetWindowRect(control, &before);
    for (int i = 0; i < 3; ++i) SysSendMessage(control, WM_PAINT, 0, 0);
    SysRect after{};
    SysGetWindowRect(control, &after);
    const SysRect want = c.enlarged ? SysRect{before.left - 1, before.top - 1, before.right + 1, before.bottom + 1} : before;
    EXPECT_EQ((std::vector<int>{after.left, after.top, after.right, after.bottom}),
              (std::vector<int>{want.left, want.top, want.right, want.bottom}));
    EXPECT_EQ((SysGetWindowStyle(control) & WS_BORDER) != 0, c.enlarged || (c.style & WS_BORDER));
    // Framed all the same: the outermost ring is white at the top left.
    EXPECT_EQ(sim::WindowCanvas(control)->At(0, 0), 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Look, Enlargement, ::testing::ValuesIn(kEnlarge),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Look, AStaticWithoutStyleIsNotEnlargedNorFramedUnlessItStartsAGroup) {
    const Hwnd plain = Add("Static", SS_LEFT, {10, 10, 50, 30});
    const Hwnd group = Add("Static", SS_LEFT | WS_GROUP, {10, 40, 50, 60});
    Init();
    sim::PaintWindow(plain);
    sim::PaintWindow(group);
    EXPECT_EQ(sim::Window(plain)->rect.left, 110 + sim::kDialogFrame);
    EXPECT_EQ(sim::Window(group)->rect.left, 110 + sim::kDialogFrame);
    EXPECT_EQ(sim::WindowCanvas(plain)->At(0, 0), sim::LastTextLook(plain).background);  // its own fill
    // A sunken bezel two rings deep: dark grey outside, white inside.
    EXPECT_EQ(sim::WindowCanvas(group)->At(0, 0), 0x808080u);
    EXPECT_EQ(sim::WindowCanvas(group)->At(1, 1), 0xFFFFFFu);
    EXPECT_EQ(sim::WindowCanvas(group)->At(2, 2), sim::LastTextLook(group).background);
}

// ---- the effective style and depth ----------------------------------------------------------

TEST_F(Look, EffectiveStyleAndDepth) {
    const Hwnd group = Add("Static", SS_LEFT | WS_GROUP, {10, 10, 50, 20});
    const Hwnd groupStyled = Add("Static", SS_LEFT | WS_GROUP, {10, 30, 50, 40});
    SysSetProp(groupStyled, "CtlStyle", 1);
    const Hwnd groupButton = Add("Button", BS_AUTORADIOBUTTON | WS_GROUP, {10, 50, 50, 60});
    const Hwnd combo = Add("ComboBox", CBS_DROPDOWN, {60, 10, 160, 30});
    SysSetProp(combo, "CtlStyle", 2);
    const Hwnd comboEdit = Add("Edit", 0, {0, 0, 80, 20}, 0, combo);
    const Hwnd comboList = Add("ComboLBox", 0, {0, 20, 100, 80}, 0, combo);
    const Hwnd ownEdit = Add("Edit", 0, {0, 0, 80, 20}, 0, combo);
    SysSetProp(ownEdit, "CtlStyle", 3);
    const Hwnd otherParent = Add("Static", SS_LEFT, {200, 10, 300, 60});
    SysSetProp(otherParent, "CtlStyle", 2);
    const Hwnd editElsewhere = Add("Edit", 0, {0, 0, 80, 20}, 0, otherParent);
    const Hwnd lowerCase = sim::AddControl({.parent = panel, .className = "static", .style = WS_CHILD | WS_GROUP});
    struct Case {
        Hwnd control;
        int style, depth;
    };
    const Case cases[] = {{group, 4, 2},    {groupStyled, 1, 1}, {groupButton, 0, 0}, {comboEdit, 2, 1},
                          {comboList, 2, 1}, {ownEdit, 3, 2},    {editElsewhere, 0, 0}, {lowerCase, 0, 0}};
    for (const Case& c : cases) {
        const int style = look::EffectiveFrameStyle(c.control);
        EXPECT_EQ(style, c.style) << sim::Window(c.control)->className;
        EXPECT_EQ(look::FrameDepth(c.control, style), c.depth) << sim::Window(c.control)->className;
    }
    SysSetProp(group, "CtlDepth", 3);
    EXPECT_EQ(look::FrameDepth(group, 4), 3);
    SysSetProp(group, "CtlDepth", 0xFFFF);
    EXPECT_EQ(look::FrameDepth(group, 4), -1);
}

// ---- the panel's brushes and the colour requests ----------------------------------------------

TEST_F(Look, SetUpMakesTheThreeBrushesFromThePatternAndDeletesTheBitmap) {
    Init();
    const auto pattern = sim::Gdi(SysGetPropValue(panel, "PBr"));
    ASSERT_TRUE(pattern);
    ASSERT_TRUE(pattern->pattern);
    const char* want[8] = {"XX.XXX.X", "XXX.X.X.", ".XXX.XXX", "X.X.XXX.",
                           "XX.XXX.X", "X.XXX.X.", ".XXX.XXX", "X.X.X.XX"};
    int grey = 0;
    for (int y = 0; y < 8; ++y) {
        std::string row;
        for (int x = 0; x < 8; ++x) {
            const SysColor c = pattern->pixels[y * 8 + x];
            row += c == 0xC0C0C0 ? 'X' : c == 0xFFFFFF ? '.' : '?';
            grey += c == 0xC0C0C0;
        }
        EXPECT_EQ(row, want[y]) << "row " << y;
    }
    EXPECT_EQ(grey, 44);
    EXPECT_EQ(sim::Gdi(SysGetPropValue(panel, "SBr"))->color, 0xFFFF00u);  // cyan
    EXPECT_EQ(sim::Gdi(SysGetPropValue(panel, "GBr"))->color, 0xC0C0C0u);
    EXPECT_EQ(sim::LiveGdiObjects(), 3);  // the bitmap is gone
    EXPECT_EQ(look::WindowsVersion, 310);
    sim::SetVersion(0x0003);
    Init();
    EXPECT_EQ(look::WindowsVersion, 300);
    look::LookDialogMessage(panel, WM_NCDESTROY, 0, 0);  // the second set-up's brushes
}

struct ColorCase {
    const char* name;
    int kind;
    std::vector<std::pair<const char*, int>> props;
    std::vector<std::string> calls;  // in the control's DC
    const char* brush;               // "PBr", "SBr", "GBr" or "none"
};

const ColorCase kColors[] = {
    {"default_is_opaque_light_grey", 6, {}, {"SetTextColor 01000000", "SetBkMode 2", "SetBkColor 00C0C0C0"}, "GBr"},
    {"text_colour_by_palette_index", 1, {{"CtlColor", 5}}, {"SetTextColor 01000005", "SetBkMode 2", "SetBkColor 00C0C0C0"}, "GBr"},
    {"blue_background", 3, {{"CtlBlue", 18}, {"CtlColor", 0}},
     {"SetTextColor 01000000", "SetBkMode 2", "SetBkColor 01000012", "DeleteObject brush", "CreateSolidBrush 01000012"}, "SBr"},
    {"blue_of_zero_is_no_background", 0, {{"CtlBlue", 0}}, {"SetTextColor 01000000", "SetBkMode 2", "SetBkColor 00C0C0C0"}, "GBr"},
    {"transparent", 5, {{"CtlTrans", 1}}, {"SetTextColor 01000000", "SetBkMode 1", "SetBkColor 00C0C0C0"}, "PBr"},
    {"transparent_wins_over_blue", 6, {{"CtlTrans", 1}, {"CtlBlue", 18}}, {"SetTextColor 01000000", "SetBkMode 1", "SetBkColor 00C0C0C0"}, "PBr"},
    {"list_box_kind", 2, {{"CtlColor", 9}}, {"SetTextColor 01000009", "SetBkMode 2", "SetBkColor 00C0C0C0"}, "GBr"},
    {"the_panels_own_request_changes_nothing", 4, {{"CtlBlue", 18}, {"CtlColor", 3}}, {}, "PBr"},
    {"a_kind_above_six", 7, {{"CtlBlue", 18}}, {}, "none"},
};

class ColorRequests : public Look, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorRequests, SetTheDcInOrderAndAnswerWithTheBrush) {
    const ColorCase& c = GetParam();
    const Hwnd control = Add("Edit", 0, {10, 10, 60, 30});
    Init();
    for (const auto& [name, value] : c.props) SysSetProp(control, name, static_cast<std::uint16_t>(value));
    const SysDc dc = SysGetDC(control);
    const std::size_t from = sim::LogSize();
    const std::intptr_t brush = look::LookColorRequest(panel, dc, control, c.kind);
    SysReleaseDC(control, dc);
    EXPECT_EQ(GdiCalls(from), c.calls);
    const std::string name = std::string(c.brush);
    EXPECT_EQ(static_cast<SysGdiObject>(brush), name == "none" ? 0 : SysGetPropValue(panel, c.brush));
}

INSTANTIATE_TEST_SUITE_P(Look, ColorRequests, ::testing::ValuesIn(kColors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Look, ThePlatformsColourMessagesReachTheRequestWithTheirKind) {
    const Hwnd control = Add("Edit", 0, {10, 10, 60, 30});
    Init();
    SysSetProp(control, "CtlTrans", 1);
    const SysDc dc = SysGetDC(control);
    EXPECT_EQ(static_cast<SysGdiObject>(SysSendMessage(panel, WM_CTLCOLORSTATIC, dc, static_cast<LParam>(control))),
              SysGetPropValue(panel, "PBr"));
    EXPECT_EQ(static_cast<SysGdiObject>(SysSendMessage(panel, WM_CTLCOLORMSGBOX + 4, dc, static_cast<LParam>(panel))),
              SysGetPropValue(panel, "PBr"));
    EXPECT_EQ(SysSendMessage(panel, WM_CTLCOLORSTATIC + 1, dc, static_cast<LParam>(control)), 0);
    SysReleaseDC(control, dc);
}

TEST_F(Look, TwoBlueRequestsInARowDeleteTheEarlierBrushFirstAndLeaveOneToDelete) {
    const Hwnd a = Add("Edit", 0, {10, 10, 60, 30});
    const Hwnd b = Add("Edit", 0, {10, 40, 60, 60});
    SysSetProp(a, "CtlBlue", 18);
    SysSetProp(b, "CtlBlue", 9);
    Init();
    const SysGdiObject initial = SysGetPropValue(panel, "SBr");
    const SysDc dc = SysGetDC(a);
    const SysGdiObject first = static_cast<SysGdiObject>(look::LookColorRequest(panel, dc, a, look::CTLCOLOR_EDIT));
    EXPECT_FALSE(sim::Gdi(initial));
    const SysGdiObject second = static_cast<SysGdiObject>(look::LookColorRequest(panel, dc, b, look::CTLCOLOR_EDIT));
    SysReleaseDC(a, dc);
    EXPECT_FALSE(sim::Gdi(first));
    ASSERT_TRUE(sim::Gdi(second));
    EXPECT_EQ(sim::Gdi(second)->color, 0x01000009u);
    EXPECT_EQ(SysGetPropValue(panel, "SBr"), second);
    EXPECT_EQ(sim::LiveGdiObjects(), 3);
    Destroy();
    EXPECT_EQ(sim::LiveGdiObjects(), 0);
    EXPECT_EQ(sim::BadGdiDeletes(), 0);
}

TEST_F(Look, AListBoxKindRequestMakesAStyleTwoControlTransparentFrom310On) {
    for (const std::uint32_t version : {0x0A03u, 0x0003u}) {
        SetUp();
        sim::SetVersion(version);
        const Hwnd two = Add("ListBox", 2, {10, 10, 60, 30});
        const Hwnd three = Add("ListBox", 3, {10, 40, 60, 60});
        Init();
        const SysDc dc = SysGetDC(two);
        const std::intptr_t brush = look::LookColorRequest(panel, dc, two, look::CTLCOLOR_LISTBOX);
        look::LookColorRequest(panel, dc, three, look::CTLCOLOR_LISTBOX);
        SysReleaseDC(two, dc);
        const bool from310 = version == 0x0A03u;
        EXPECT_EQ(SysGetProp(two, "CtlTrans"), from310 ? 1 : 0);
        EXPECT_EQ(static_cast<SysGdiObject>(brush), SysGetPropValue(panel, from310 ? "PBr" : "GBr"));
        EXPECT_EQ(SysGetProp(three, "CtlTrans"), 0);
        Destroy();
        EXPECT_EQ(sim::Window(two), nullptr);
    }
}

// ---- the panel dragged by its background and border --------------------------------------------

TEST_F(Look, HitTestsOnTheBackgroundAndBorderAnswerTheCaption) {
    Init();
    auto at = [](int x, int y) { return static_cast<LParam>((y << 16) | x); };
    struct Case {
        LParam point;
        LResult answer;
    };
    // The panel spans (100, 100) to (400, 300), its client area 3 pixels in.
    const Case cases[] = {{at(200, 200), HTCAPTION}, {at(101, 150), HTCAPTION}, {at(500, 500), HTNOWHERE}};
    for (const Case& c : cases) EXPECT_EQ(SysSendMessage(panel, WM_NCHITTEST, 0, c.point), c.answer);
    EXPECT_EQ(look::LookDialogMessage(panel, WM_NCHITTEST, 0, at(500, 500)), 0);
    EXPECT_EQ(look::LookDialogMessage(panel, WM_NCHITTEST, 0, at(200, 200)), 1);
    EXPECT_EQ(sim::DialogMsgResult(panel), HTCAPTION);
}

// ---- read-only edits ------------------------------------------------------------------------------

struct ReadOnlyCase {
    unsigned message;
    WParam wParam;
    LResult result;
    bool passedOn;  // the previous procedure saw it
};

TEST_F(Look, AReadOnlyEditIgnoresEditingAndDragsThePanel) {
    const Hwnd edit = Add("Edit", ES_MULTILINE | WS_VSCROLL | WS_BORDER, {20, 10, 120, 60}, IDC_TEXT);
    Init();
    SysSetProp(edit, "ReadOnly", 1);
    SysSendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LParam>("fixed"));
    const ReadOnlyCase cases[] = {
        {WM_SETCURSOR, 0, 1, false},     {WM_GETDLGCODE, 0, 0, false},   {WM_KEYDOWN, 'A', 1, false},
        {WM_KEYUP, 'A', 1, false},       {WM_CHAR, 'a', 1, false},       {WM_LBUTTONDBLCLK, 0, 1, false},
        {WM_CUT, 0, 1, false},           {WM_COPY, 0, 1, false},         {WM_PASTE, 0, 1, false},
        {WM_LBUTTONDOWN, 0, 1, false},   {WM_LBUTTONUP, 0, 1, false},    {WM_GETFONT, 0, 0, true},
        {WM_PAINT, 0, 0, true},
    };
    for (const ReadOnlyCase& c : cases) {
        const std::size_t from = sim::LogSize();
        EXPECT_EQ(SysSendMessage(edit, c.message, c.wParam, 0x00050007), c.result) << sim::MessageName(c.message);
        EXPECT_EQ(!sim::Since(from, {sim::Kind::ControlProc}).empty(), c.passedOn) << sim::MessageName(c.message);
    }
    EXPECT_EQ(sim::Window(edit)->text, "fixed");
    // The presses went to the panel as presses of its caption, at the screen point.
    const SysRect client = sim::Window(edit)->client;
    const LParam screen = ((client.top + 5) << 16) | (client.left + 7);
    std::vector<std::pair<unsigned, LParam>> posted;
    for (const sim::Event& e : sim::Since(0, {sim::Kind::PostOwn})) {
        EXPECT_EQ(e.window, panel);
        EXPECT_EQ(e.wParam, static_cast<WParam>(HTCAPTION));
        posted.push_back({e.message, e.lParam});
    }
    EXPECT_EQ(posted, (std::vector<std::pair<unsigned, LParam>>{{WM_NCLBUTTONDOWN, screen}, {WM_NCLBUTTONUP, screen}}));
    // The hit test answers the client area there, and the scroll bar's own answer on it.
    EXPECT_EQ(SysSendMessage(edit, WM_NCHITTEST, 0, screen), HTCLIENT);
    const LParam onBar = ((client.top + 5) << 16) | (client.right - 5);
    EXPECT_EQ(SysSendMessage(edit, WM_NCHITTEST, 0, onBar), HTVSCROLL);
}

TEST_F(Look, ReadOnlyOnlyActsOnEditsAndWithoutStyleGivesNoFrame) {
    const Hwnd button = Add("Button", BS_PUSHBUTTON, {20, 10, 120, 30});
    const Hwnd edit = Add("Edit", 0, {20, 40, 120, 60});
    Init();
    SysSetProp(button, "ReadOnly", 1);
    SysSetProp(edit, "ReadOnly", 1);
    EXPECT_EQ(SysSendMessage(button, WM_SETCURSOR, 0, 0), 0);  // the button's own answer
    EXPECT_EQ(SysSendMessage(edit, WM_SETCURSOR, 0, 0), 1);
    const std::size_t from = sim::LogSize();
    sim::PaintWindow(edit);
    for (const std::string& call : GdiCalls(from)) EXPECT_EQ(call.find("Pen"), std::string::npos) << call;
}

// ---- dependent controls ------------------------------------------------------------------------------

TEST_F(Look, ADependentControlIsInvalidatedAfterTheFrameAndAMissingOneIsPassedOver) {
    const Hwnd under = Add("Static", SS_BLACKFRAME, {10, 10, 100, 100});
    const Hwnd over = Add("Edit", 0, {20, 20, 90, 90}, 77);
    Init();
    SysSetProp(under, "CtlStyle", 1);
    SysSetProp(under, "CtlDep3", 77);
    SysSetProp(under, "CtlDep19", 999);  // no such control
    const std::size_t from = sim::LogSize();
    sim::PaintWindow(under);
    const auto invalidated = sim::Since(from, {sim::Kind::Invalidate});
    ASSERT_EQ(invalidated.size(), 1u);
    EXPECT_EQ(invalidated[0].window, over);
    EXPECT_EQ(invalidated[0].value, 1);
    // After the frame's last line.
    std::size_t lastLine = 0, invalidate = 0;
    const auto& log = sim::Log();
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].kind == sim::Kind::Gdi && log[i].text.rfind("LineTo", 0) == 0) lastLine = i;
        if (log[i].kind == sim::Kind::Invalidate) invalidate = i;
    }
    EXPECT_LT(lastLine, invalidate);
}

// ---- installation, strip and the order of the clean-up --------------------------------------------------

TEST_F(Look, InstallationGivesCombosTheirOwnProcedureAndAnyValueButOneInstalls) {
    const Hwnd stat = Add("Static", SS_LEFT, {10, 10, 50, 20});
    const Hwnd combo = Add("ComboBox", CBS_SIMPLE, {60, 10, 160, 90});
    const Hwnd list = Add("ComboLBox", 0, {0, 20, 100, 80}, 0, combo);
    const Hwnd edit = Add("Edit", 0, {0, 0, 100, 20}, 0, combo);
    const Hwnd other = Add("Scrollbar", 0, {10, 40, 50, 50});
    Init();
    EXPECT_EQ(sim::Window(stat)->proc, look::FramedControlProc);
    EXPECT_EQ(sim::Window(combo)->proc, look::ComboControlProc);
    EXPECT_EQ(sim::Window(list)->proc, look::ComboControlProc);
    EXPECT_EQ(sim::Window(edit)->proc, look::FramedControlProc);  // children of children too
    EXPECT_EQ(sim::Window(other)->proc, look::FramedControlProc);
    EXPECT_NE(SysGetPropValue(stat, "PrLO"), 0u);
    EXPECT_EQ(SysGetPropValue(stat, "PrInLO") | (std::uint64_t{SysGetPropValue(stat, "PrInHI")} << 32),
              reinterpret_cast<std::uintptr_t>(&look::FramedControlProc));
    for (const LParam value : {LParam{0}, LParam{2}, LParam{-1}}) {
        const Hwnd more = Add("Button", 0, {10, 60, 50, 70});
        EXPECT_EQ(look::LookEnumControlProc(more, value), 1);
        EXPECT_EQ(sim::Window(more)->proc, look::FramedControlProc) << value;
    }
}

TEST_F(Look, TheStripRemovesEveryLookPropertyAndKeepsTheProcedure) {
    const Hwnd a = Add("Edit", 0, {10, 10, 50, 20});
    const Hwnd combo = Add("ComboBox", CBS_DROPDOWN, {60, 10, 160, 90});
    const Hwnd inner = Add("Edit", 0, {0, 0, 100, 20}, 0, combo);
    const SysWndProc builtIn = sim::Window(a)->proc;
    Init();
    for (Hwnd w : {a, combo, inner}) {
        for (const char* name : {"CtlColor", "CtlStyle", "CtlDepth", "CtlTrans", "CtlBlue", "ReadOnly"})
            SysSetProp(w, name, name[3] == 'C' ? 0 : 3);  // "CtlColor" 0 goes too
        char name[16];
        for (int k = 0; k < 20; ++k) {
            std::snprintf(name, sizeof name, "CtlDep%d", k);
            SysSetProp(w, name, static_cast<std::uint16_t>(k + 1));
        }
    }
    look::LookDialogMessage(panel, WM_DESTROY, 0, 0);
    for (Hwnd w : {a, combo, inner}) {
        std::vector<std::string> left;
        for (const auto& [name, value] : sim::Window(w)->props) left.push_back(name);
        EXPECT_EQ(left, (std::vector<std::string>{"PrHI", "PrInHI", "PrInLO", "PrLO"}));
        EXPECT_NE(sim::Window(w)->proc, builtIn);
    }
}

TEST_F(Look, AtNcDestroyThePreviousProcedureHearsFirstThenIsBackAndThePrPropertiesGo) {
    const Hwnd edit = Add("Edit", 0, {10, 10, 50, 20});
    const Hwnd combo = Add("ComboBox", CBS_DROPDOWNLIST, {60, 10, 160, 90});
    const SysWndProc builtIn = sim::Window(edit)->proc;
    Init();
    for (const Hwnd control : {edit, combo}) {
        const std::size_t from = sim::LogSize();
        SysSendMessage(control, WM_NCDESTROY, 0, 0);
        const auto events = sim::Since(from, {sim::Kind::ControlProc, sim::Kind::SetWindowProc});
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, sim::Kind::ControlProc);
        EXPECT_EQ(events[0].message, WM_NCDESTROY);
        EXPECT_EQ(events[1].kind, sim::Kind::SetWindowProc);
        EXPECT_EQ(sim::Window(control)->proc, builtIn);
        EXPECT_TRUE(sim::Window(control)->props.empty());
    }
}

TEST_F(Look, ThePanelIsDestroyedInTheOrderTheCleanUpNeeds) {
    const Hwnd edit = Add("Edit", 0, {10, 10, 50, 20});
    Init();
    SysSetProp(edit, "CtlStyle", 2);
    const std::size_t from = sim::LogSize();
    Destroy();
    // The strip (WM_DESTROY, the control still styled), then the control's
    // own WM_NCDESTROY, then the panel's brushes.
    std::vector<std::string> order;
    for (const sim::Event& e : sim::Since(from, {sim::Kind::ControlProc, sim::Kind::SetWindowProc, sim::Kind::Gdi}))
        order.push_back(e.kind == sim::Kind::Gdi           ? e.text
                        : e.kind == sim::Kind::ControlProc ? "ControlProc " + sim::MessageName(e.message)
                                                           : std::string("SetWindowProc"));
    const std::vector<std::string> want = {"ControlProc WM_DESTROY", "ControlProc 0x0082", "SetWindowProc",
                                           "DeleteObject brush", "DeleteObject brush", "DeleteObject brush"};
    EXPECT_EQ(order, want);
    EXPECT_TRUE(sim::PropsLeftAtDestruction().empty());
    EXPECT_EQ(sim::LiveGdiObjects(), 0);
}

// ---- combo boxes ---------------------------------------------------------------------------------------

TEST_F(Look, ComboBoxPartsTakeTheComboColourOverStockGreyAndThePanelNeverHears) {
    static int panelRequests;
    panelRequests = 0;
    sim::MakeDialogWindow(panel, [](Hwnd p, unsigned m, WParam w, LParam l) -> std::intptr_t {
        if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) ++panelRequests;
        return look::LookDialogMessage(p, m, w, l);
    });
    const Hwnd combo = Add("ComboBox", CBS_DROPDOWN, {60, 10, 160, 90});
    const Hwnd edit = Add("Edit", 0, {0, 0, 100, 20}, 0, combo);
    Init();
    SysSetProp(combo, "CtlColor", 4);
    SysSetProp(combo, "CtlStyle", 1);
    const std::size_t from = sim::LogSize();
    sim::PaintWindow(edit);
    std::vector<std::string> colours;
    for (const std::string& call : GdiCalls(from))
        if (call.rfind("Set", 0) == 0) colours.push_back(call);
    EXPECT_EQ(colours, (std::vector<std::string>{"SetBkMode 1", "SetTextColor 01000004", "SetBkColor 00C0C0C0"}));
    EXPECT_EQ(sim::LastTextLook(edit).brush, SysGetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(panelRequests, 0);
    // The edit field inside a drop-down combo box is framed with the combo's style.
    EXPECT_EQ(sim::WindowCanvas(edit)->At(0, 0), 0xFFFFFFu);
    // A combo box without "CtlColor" gives palette index 0.
    SysRemoveProp(combo, "CtlColor");
    const std::size_t again = sim::LogSize();
    sim::PaintWindow(edit);
    EXPECT_EQ(GdiCalls(again)[1], "SetTextColor 01000000");
}

TEST_F(Look, OnThreeZeroTheComboSetsTheColoursAndPassesTheRequestOn) {
    sim::SetVersion(0x0003);
    const Hwnd combo = Add("ComboBox", CBS_DROPDOWN, {60, 10, 160, 90});
    const Hwnd edit = Add("Edit", 0, {0, 0, 100, 20}, 0, combo);
    Init();
    SysSetProp(combo, "CtlColor", 4);
    sim::PaintWindow(edit);
    // The built-in combo box hands it to the panel, which answers it as an edit's.
    EXPECT_EQ(sim::LastTextLook(edit).brush, SysGetPropValue(panel, "GBr"));
}

TEST_F(Look, OnlyADropDownListIsFramedByTheComboProcedure) {
    for (const std::uint32_t kind : {CBS_SIMPLE, CBS_DROPDOWN, CBS_DROPDOWNLIST}) {
        SetUp();
        const Hwnd combo = Add("ComboBox", kind, {60, 10, 160, 40});
        Init();
        SysSetProp(combo, "CtlStyle", 2);
        sim::PaintWindow(combo);
        EXPECT_EQ(sim::WindowCanvas(combo)->At(0, 0) == 0x808080u, kind == CBS_DROPDOWNLIST) << kind;
    }
}

// ---- whole panels ---------------------------------------------------------------------------------------

class LookPanels : public RunTest {};

const char* const kPanelScripts[] = {
    ":#L\nt\n#\n", ":#M\nt\n#\n", ":#S\nt\n#\n", ":#W\nt\n#\n", ":#N\nt\n#\n",
    ":*S\nT\n1A|a\n2A|b\n*\n:LA\n", ":*M\nT\n1A|a\n*\n:LA\n", ":*L\nT\n1A|a\n9A|i\n*\n:LA\n",
    ":%S\nT\n1x\n%\n", ":%M\nT\n1x\n5y\n%\n", ":%L\nT\n1x\n9y\n%\n",
};

TEST_F(LookPanels, EveryPanelLeavesNoPropertyAndNoGdiObjectBehind) {
    for (const char* script : kPanelScripts) {
        sim::Reset();
        int looked = 0;
        sim::SetViewer([&](Hwnd panel) {
            if (looked++) return false;
            EXPECT_NE(SysGetPropValue(panel, "PBr"), 0u);
            for (int id : {IDC_CONTINUE, IDC_STOP, IDC_FRAME, IDC_TEXT})
                EXPECT_EQ(sim::ControlInfo(panel, id)->proc, look::FramedControlProc) << script << id;
            return sim::Click(panel, IDC_CONTINUE);
        });
        EXPECT_EQ(Run(script), 0) << script;
        EXPECT_EQ(looked, 1) << script;
        EXPECT_EQ(sim::PropsLeftAtDestruction(), std::vector<std::string>{}) << script;
        EXPECT_EQ(sim::LiveGdiObjects(), 0) << script;
        EXPECT_EQ(sim::BadGdiDeletes(), 0) << script;
        EXPECT_EQ(sim::LiveFontsCreated(), 0) << script;
    }
}

TEST_F(LookPanels, ATextPanelPaintsThePatternTheBezelAndTheBlueText) {
    std::vector<std::string> pattern, bezel;
    sim::TextLook text;
    sim::SetViewer([&](Hwnd panel) {
        if (!pattern.empty()) return false;
        const sim::Canvas* c = sim::WindowCanvas(panel);
        for (int y = 0; y < 8; ++y) {
            std::string row;
            for (int x = 0; x < 8; ++x) row += c->At(sim::kDialogFrame + x, sim::kDialogFrame + y) == 0xC0C0C0 ? 'X' : '.';
            pattern.push_back(row);
        }
        const sim::Canvas* frame = sim::WindowCanvas(sim::Control(panel, IDC_FRAME));
        for (int i = 0; i < 5; ++i) {
            const SysColor left = frame->At(i, frame->height / 2), right = frame->At(frame->width - 1 - i, frame->height / 2);
            bezel.push_back(std::string(left == 0xFFFFFF ? "W" : left == 0x808080 ? "D" : left == 0xC0C0C0 ? "L" : "?") +
                            (right == 0xFFFFFF ? "W" : right == 0x808080 ? "D" : right == 0xC0C0C0 ? "L" : "?"));
        }
        text = sim::LastTextLook(sim::Control(panel, IDC_TEXT));
        return sim::Click(panel, IDC_CONTINUE);
    });
    EXPECT_EQ(Run(":#M\nSome text.\n#\n"), 0);
    EXPECT_EQ(pattern, (std::vector<std::string>{"XX.XXX.X", "XXX.X.X.", ".XXX.XXX", "X.X.XXX.", "XX.XXX.X",
                                                 "X.XXX.X.", ".XXX.XXX", "X.X.X.XX"}));
    // Raised bezel four rings deep: white/dark, two light rings, dark/white;
    // inside it the frame static's own fill.
    EXPECT_EQ(bezel[0], "WD");
    EXPECT_EQ(bezel[1], "LL");
    EXPECT_EQ(bezel[2], "LL");
    EXPECT_EQ(bezel[3], "DW");
    EXPECT_TRUE(text.painted);
    EXPECT_EQ(text.background, 0xFFFF00u);  // cyan
    EXPECT_EQ(text.text, 0x000000u);
    EXPECT_EQ(text.bkMode, 2);
}

TEST_F(LookPanels, WithR0NothingOfTheLookRuns) {
    bool looked = false;
    sim::SetViewer([&](Hwnd panel) {
        if (looked) return false;
        looked = true;
        EXPECT_EQ(SysGetPropValue(panel, "PBr"), 0u);
        EXPECT_TRUE(sim::ControlInfo(panel, IDC_FRAME)->props.empty());
        EXPECT_EQ(sim::WindowCanvas(panel)->At(sim::kDialogFrame, sim::kDialogFrame), 0xFFFFFFu);
        EXPECT_EQ(sim::WindowCanvas(panel)->At(sim::kDialogFrame + 2, sim::kDialogFrame), 0xFFFFFFu);
        return sim::Click(panel, IDC_CONTINUE);
    });
    EXPECT_EQ(Run(":R0\n:%M\nT\n1x\n%\n"), 0);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(sim::Since(0, {sim::Kind::SetWindowProc}).empty());
    EXPECT_TRUE(sim::Since(0, {sim::Kind::Gdi}).empty());
}

TEST_F(LookPanels, AFormPaintsItsFieldsSunkenInCyanAndItsLabelsTransparent) {
    sim::TextLook field, label;
    SysColor corner = 0, inner = 0;
    sim::SetViewer([&](Hwnd panel) {
        if (field.painted) return false;
        field = sim::LastTextLook(sim::Control(panel, IDC_FIELD1));
        label = sim::LastTextLook(sim::Control(panel, IDC_LABEL1));
        const sim::Canvas* c = sim::WindowCanvas(sim::Control(panel, IDC_FIELD1));
        corner = c->At(0, 0);
        inner = c->At(c->width - 1, c->height - 1);
        return sim::Click(panel, IDC_CONTINUE);
    });
    EXPECT_EQ(Run(":%M\nT\n1Name\n%\n"), 0);
    EXPECT_EQ(field.background, 0xFFFF00u);
    EXPECT_EQ(field.text, 0x000000u);
    EXPECT_EQ(corner, 0x808080u);
    EXPECT_EQ(inner, 0xFFFFFFu);
    EXPECT_EQ(label.bkMode, 1);
}

}  // namespace
}  // namespace kvtest
