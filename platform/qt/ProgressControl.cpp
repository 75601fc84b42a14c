// Progress bars: range 0..100 and step 10 until told otherwise.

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
    std::pair<int, int> Range() const override { return {m_bar.minimum(), m_bar.maximum()}; }
    void SetRange(int lo, int hi) override {
        m_bar.setRange(lo, std::max(lo, hi));
        m_bar.setValue(std::clamp(m_pos, m_bar.minimum(), m_bar.maximum()));
        m_pos = m_bar.value();
    }
    int Pos() const override { return m_pos; }
    void SetPos(int pos) override {
        m_pos = std::clamp(pos, m_bar.minimum(), m_bar.maximum());
        m_bar.setValue(m_pos);
    }
    int Step() const override { return m_step; }
    void SetStep(int step) override { m_step = step; }

private:
    QProgressBar m_bar;
    int m_pos = 0;
    int m_step = 10;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeProgress(HWND hwnd, DWORD) {
    return std::make_unique<ProgressControl>(hwnd);
}

} // namespace plat::qt
