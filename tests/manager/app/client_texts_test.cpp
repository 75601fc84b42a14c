// The client's message boxes speak the language of its texts: from the start on, Qt's standard
// buttons are in the string table's language (the message of a start without the skin archive,
// which the test's folder lacks).
#include "manager/app/ZORManagerApp.h"

#include "platform/qt/qt_test_support.h"
#include "platform/qt/when_modal.h"
#include "platform/temp_folder.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ClientTexts, StartUpMessagesHaveTheirButtonsInTheTablesLanguage) {
    qttest::EnsureDisplay();
    testing_support::TempFolder config;
    setenv("ZORCLIENT_CONFIG_DIR", config.path().c_str(), 1);
    setenv("ZORCLIENT_KEYRING", "off", 1);
    QString text;
    QStringList buttons;
    qttest::WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        text = box->text();
        for (auto* b : box->buttons())
            buttons << b->text().remove('&');
        box->defaultButton()->click();
    });
    CZORManagerApp app;
    EXPECT_FALSE(app.Init(nullptr));
    EXPECT_EQ(app.GetExitCode(), CZORManagerApp::kExitFailedStart);
    app.UninitSDK();
    EXPECT_EQ(text, QString::fromUtf8("皮肤文件丢失！请重新安装软件！"));
    EXPECT_EQ(buttons, QStringList{QString::fromUtf8("确定")}) << buttons.join(',').toStdString();
    unsetenv("ZORCLIENT_KEYRING");
    unsetenv("ZORCLIENT_CONFIG_DIR");
}

} // namespace
