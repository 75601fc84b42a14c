// Progress bars: range 0..100 and step 10 until told otherwise. A range with no room (0 to 0) shows
// an empty bar, as Win32 does; Qt would show it as busy.

#include "ControlAdapter.h"

#include <QProgressBar>

namespace plat::qt {
namespace {

class ProgressControl final : public ControlAdapter {
public:
    explicit ProgressControl(HWND hwnd) : ControlAdapter(hwnd) {
        m_bar.setRange(0, 100);
        m_bar.setValue(0);
        m_bar.setTextVisible(false);
    }
    QWidget* Widget() override { return &m_bar; }
    std::pair<int, int> Range() const override { return {m_lo, m_hi}; }
    void SetRange(int lo, int hi) override {
        m_lo = lo;
        m_hi = std::max(lo, hi);
        m_pos = std::clamp(m_pos, m_lo, m_hi);
        Show();
    }
    int Pos() const override { return m_pos; }
    void SetPos(int pos) override {
        m_pos = std::clamp(pos, m_lo, m_hi);
        Show();
    }
    int Step() const override { return m_step; }
    void SetStep(int step) override { m_step = step; }

private:
    void Show() {
        if (m_hi > m_lo) {
            m_bar.setRange(m_lo, m_hi);
            m_bar.setValue(m_pos);
        } else {
            m_bar.setRange(0, 1);
            m_bar.setValue(0);
        }
    }

    QProgressBar m_bar;
    int m_lo = 0;
    int m_hi = 100;
    int m_pos = 0;
    int m_step = 10;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeProgress(HWND hwnd, DWORD) {
    return std::make_unique<ProgressControl>(hwnd);
}

} // namespace plat::qt
