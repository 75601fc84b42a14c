// The AVI export dialog's file choice and Start on a real X server with a window manager, driven
// with xdotool as a user would (the "..." button, the save dialog's Save, the questions' buttons,
// Start, Close): a file the user agreed to replace in the save dialog is asked about once; a file
// changed after that is asked about again at Start; a file that may not be written is never asked
// about, and both the choice and Start say that it cannot be replaced. Every message box that
// shows is noted; the one question is photographed from the screen.
#include "platform/qt/xvfb_session.h"
#include "player/avi/DlgConvertAVI.h"

#include "player/app/PlayerLanguage.h"
#include "player/avi/export_fixtures.h"
#include "support/ReadOnlyFile.h"
#include "support/ScreenPath.h"

#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/qt_display.h>
#include <platform/registry.h>
#include <platform/text.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <fstream>

using namespace qeltest;

namespace {

namespace fs = std::filesystem;
using qttest::Xdo;
using qttest::XvfbDisplay;

std::wstring Wide(const fs::path& path) {
    return plat::WideFromPath(path);
}

void ClickAt(int x, int y) {
    EXPECT_TRUE(
        Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
}

// A click on the middle of a widget where the screen shows it.
void Click(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    ClickAt(at.x(), at.y());
}

// A click on the middle of a dialog control.
void ClickControl(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool Exposed(QWidget* widget) {
    return widget && widget->isVisible() && widget->windowHandle() &&
           widget->windowHandle()->isExposed();
}

// The modal toolkit window of type T on the screen, or null.
template <typename T> T* Shown() {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    return Exposed(modal) ? modal : nullptr;
}

// Every message box shown: its text and whether it asks (Yes and No).
struct Box {
    QString text;
    bool question;
};

class BoxLog : public QObject {
public:
    std::vector<Box> boxes;
    int Questions() const {
        return int(
            std::count_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.question; }));
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(object))
                boxes.push_back({box->text(), box->button(QMessageBox::Yes) != nullptr});
        return false;
    }
};

// Steps run in order from a timer in whatever loop runs (the dialog's, the save dialog's, a
// box's): each returns true once it has acted. A step that cannot act within 20 s fails the test,
// and whatever is open is answered until the dialog is closed.
class Script {
public:
    using Step = std::function<bool()>;
    Script(HWND* dialog, std::vector<Step> steps) : m_dialog(dialog), m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        m_stepStarted = std::chrono::steady_clock::now();
        m_timer.start(50);
    }

private:
    void Tick() {
        if (m_aborting) {
            Abort();
            return;
        }
        if (m_next == m_steps.size()) {
            m_timer.stop();
            return;
        }
        if (m_steps[m_next]()) {
            ++m_next;
            m_stepStarted = std::chrono::steady_clock::now();
            return;
        }
        if (std::chrono::steady_clock::now() - m_stepStarted > std::chrono::seconds(20)) {
            ADD_FAILURE() << "step " << m_next << " could not act";
            m_aborting = true;
        }
    }
    // Answers whatever is open (No or OK to a box, Cancel to a dialog) until the dialog can be
    // closed, then closes it.
    void Abort() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* button = box->button(QMessageBox::No);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else if (*m_dialog && IsWindow(*m_dialog)) {
            PostMessageW(*m_dialog, WM_COMMAND, IDC_CONVERT_CLOSE, 0);
        }
    }

    HWND* m_dialog;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_aborting = false;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_stepStarted;
};

struct FakeFrame : IAviExportFrame {
    int stops = 0;
    void StopPlayback() override { ++stops; }
};

class DlgConvertAviXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
        plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
        plat::SetSettingsRootForTesting(m_settings.path.string());
        m_language = std::make_unique<playertest::PlayerLanguage>("chs.lng");
        ASSERT_TRUE(m_language->Loaded());
        ASSERT_TRUE(plat::SetToolkitLanguage(
            CLanguageMgr::GetInstance()->GetString("FORM_LANGUAGE", "LOCALE", L"").GetString()));
        plat::SetDefaultSoundSink(m_sink);
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        qApp->installEventFilter(&m_log);
    }
    void TearDown() override {
        qApp->removeEventFilter(&m_log);
        QEL_ReleaseDecoder();
        plat::SetDefaultSoundSink(nullptr);
        plat::SetToolkitLanguage(L"");
        m_language.reset();
        plat::SetSettingsRootForTesting("");
    }

    static const fs::path& Recording() {
        static TempDir dir("avi-xvfb");
        static const fs::path path = [] {
            const fs::path p = dir / "colours.rec";
            avitest::WriteColourRecording(p, 2);
            return p;
        }();
        return path;
    }

    // Runs the dialog over `folder` (its default output folder) with the steps after `open`,
    // which waits until the dialog is on the screen.
    void Run(CDlgConvertAVI& dialog, std::vector<Script::Step> steps) {
        HWND hwnd = nullptr;
        const auto opened = std::chrono::steady_clock::now();
        bool remapped = false;
        steps.insert(steps.begin(), [&] {
            hwnd = dialog.m_hWnd;
            QWindow* window = hwnd ? plat::QtWindowOf(hwnd) : nullptr;
            if (window && window->isExposed())
                return true;
            // A window mapped while the window manager still settles may never be exposed: it
            // is mapped again once.
            if (hwnd && !remapped &&
                std::chrono::steady_clock::now() - opened > std::chrono::seconds(3)) {
                remapped = true;
                ShowWindow(hwnd, SW_HIDE);
                ShowWindow(hwnd, SW_SHOW);
            }
            return false;
        });
        Script script(&hwnd, std::move(steps));
        script.Start();
        dialog.DoModal(nullptr);
    }

    // Clicks the control once the dialog takes input (no box over it).
    Script::Step ClickWhenFree(const CDlgConvertAVI& dialog, int id) {
        return [&dialog, id] {
            if (QApplication::activeModalWidget() || !IsWindowEnabled(dialog.m_hWnd))
                return false;
            ClickControl(dialog.m_hWnd, id);
            return true;
        };
    }
    // Clicks the save dialog's Save button once it shows.
    static Script::Step SaveInTheFileDialog() {
        return [] {
            auto* files = Shown<QFileDialog>();
            if (!files)
                return false;
            auto* buttons = files->findChild<QDialogButtonBox*>();
            if (!buttons || !buttons->button(QDialogButtonBox::Save))
                return false;
            Click(buttons->button(QDialogButtonBox::Save));
            return true;
        };
    }
    // Clicks `button` of the message box that shows; with a `screen` name, photographs the screen
    // first.
    static Script::Step Answer(QMessageBox::StandardButton button, std::string screen = {}) {
        return [button, screen] {
            auto* box = Shown<QMessageBox>();
            if (!box || !box->button(button))
                return false;
            if (!screen.empty()) {
                EXPECT_TRUE(
                    XvfbDisplay::Run("import -window root " + testsupport::ScreenPath(screen)));
            }
            Click(box->button(button));
            return true;
        };
    }

    TempDir m_settings{"avi-xvfb-settings"};
    std::unique_ptr<playertest::PlayerLanguage> m_language;
    std::shared_ptr<plat::NullSoundSink> m_sink = std::make_shared<plat::NullSoundSink>();
    FakeFrame m_frame;
    BoxLog m_log;
};

// "..." with an export there, Save, Yes to the save dialog's question, then Start: the export
// starts without a second question (Close then stops it). With the file changed between the
// choice and Start, Start asks again, and No leaves it as it is.
TEST_F(DlgConvertAviXvfb, AFileAgreedToInTheSaveDialogIsAskedAboutOnce) {
    struct Case {
        const char* name;
        bool changeAfterChoice;
        int questions;
    };
    for (const Case c : {Case{"unchanged", false, 1}, Case{"changed after the choice", true, 2}}) {
        SCOPED_TRACE(c.name);
        m_log.boxes.clear();
        m_frame.stops = 0;
        TempDir place("avi-xvfb-out-录像");
        const fs::path out = place / "out.avi";
        std::ofstream(out, std::ios::binary) << std::string(6000, 'e');
        AviExportServices services;
        services.defaultFolder = [&place] { return Wide(place.path); };
        CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
        bool converting = false;
        std::vector<Script::Step> steps = {
            ClickWhenFree(dialog, IDC_CONVERT_CHOOSE_FILE),
            SaveInTheFileDialog(),
            Answer(QMessageBox::Yes, c.changeAfterChoice ? "" : "avi-xvfb-the-one-question.png"),
            [&] {
                // Once the save dialog has returned the file.
                if (QApplication::activeModalWidget() || !IsWindowEnabled(dialog.m_hWnd))
                    return false;
                if (c.changeAfterChoice)
                    std::ofstream(out, std::ios::binary | std::ios::app) << "more";
                return true;
            },
            ClickWhenFree(dialog, IDC_CONVERT_START),
        };
        if (c.changeAfterChoice) {
            steps.push_back(Answer(QMessageBox::No, "avi-xvfb-asked-again.png"));
        } else {
            steps.push_back([&] {
                converting = dialog.IsConverting();
                return converting || m_log.boxes.size() > 1;
            });
        }
        steps.push_back(ClickWhenFree(dialog, IDC_CONVERT_CLOSE));
        if (!c.changeAfterChoice)
            steps.push_back(Answer(QMessageBox::Ok)); // the stopped export's report
        Run(dialog, steps);
        EXPECT_EQ(m_log.Questions(), c.questions);
        ASSERT_FALSE(m_log.boxes.empty());
        EXPECT_TRUE(m_log.boxes[0].question);
        EXPECT_TRUE(m_log.boxes[0].text.contains("out.avi")) << m_log.boxes[0].text.toStdString();
        if (c.changeAfterChoice) {
            ASSERT_EQ(m_log.boxes.size(), 2u);
            EXPECT_EQ(m_log.boxes[1].text.toStdWString(),
                      Wide(out) + L"\n该文件已存在。要替换它吗？");
            EXPECT_EQ(m_frame.stops, 0);
            EXPECT_EQ(fs::file_size(out), 6004u);
        } else {
            EXPECT_TRUE(converting);
            EXPECT_EQ(m_frame.stops, 1);
            ASSERT_EQ(m_log.boxes.size(), 2u); // the question and the report
            EXPECT_FALSE(m_log.boxes[1].question);
        }
    }
}

// A file that may not be written as the output: "..." and Save return it without a question and
// the dialog says that it cannot be replaced; Start says so too. No question at all.
TEST_F(DlgConvertAviXvfb, AFileThatMayNotBeWrittenIsNeverAskedAbout) {
    m_log.boxes.clear();
    TempDir place("avi-xvfb-readonly");
    const fs::path out = place / "out.avi";
    std::ofstream(out, std::ios::binary) << std::string(6000, 'e');
    testsupport::ReadOnlyFile readOnly(out);
    ASSERT_TRUE(readOnly.Made()) << testsupport::ReadOnlyFile::How();
    AviExportServices services;
    services.defaultFolder = [&place] { return Wide(place.path); };
    CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
    Run(dialog, {
                    ClickWhenFree(dialog, IDC_CONVERT_CHOOSE_FILE),
                    SaveInTheFileDialog(),
                    Answer(QMessageBox::Ok, "avi-xvfb-read-only-chosen.png"),
                    ClickWhenFree(dialog, IDC_CONVERT_START),
                    Answer(QMessageBox::Ok, "avi-xvfb-read-only-start.png"),
                    ClickWhenFree(dialog, IDC_CONVERT_CLOSE),
                });
    const std::wstring why = L"输出文件为只读或受保护，无法替换。";
    EXPECT_EQ(m_log.Questions(), 0);
    ASSERT_EQ(m_log.boxes.size(), 2u);
    EXPECT_EQ(m_log.boxes[0].text.toStdWString(), Wide(out) + L"\n" + why);
    EXPECT_EQ(m_log.boxes[1].text.toStdWString(), L"AVI文件转换失败！\n" + why);
    EXPECT_EQ(m_frame.stops, 0);
    EXPECT_EQ(fs::file_size(out), 6000u);
}

} // namespace
