#pragma once

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace fluent {
class BodyLabel;
class CheckBox;
class ComboBox;
class IndeterminateProgressRing;
class LineEdit;
class PasswordLineEdit;
class PrimaryPushButton;
class StrongBodyLabel;
class SubtitleLabel;
} // namespace fluent

// The login window's widget tree and texts, without behaviour: a picture on the left and
// a stacked widget on the right with the entry page (greeting, server box, user name,
// password, remember box, login button) and the busy page (greeting, "登录中", a turning
// ring). setupUi builds it onto the widget it is given; the members are named after the
// object names their widgets get, so the window that derives from this class addresses
// them directly. Parents own everything; this class frees nothing.
class Ui_Form
{
public:
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *page = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QWidget *widget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    fluent::SubtitleLabel *label_10 = nullptr;
    QWidget *widget_3 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    fluent::BodyLabel *label_12 = nullptr;
    fluent::ComboBox *comboBox = nullptr;
    fluent::BodyLabel *label_14 = nullptr;
    fluent::LineEdit *lineEdit_10 = nullptr;
    fluent::BodyLabel *label_13 = nullptr;
    fluent::PasswordLineEdit *lineEdit_9 = nullptr;
    fluent::CheckBox *checkBox_3 = nullptr;
    fluent::PrimaryPushButton *pushButton_3 = nullptr;
    QWidget *page_2 = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QWidget *widget_2 = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    fluent::SubtitleLabel *label_15 = nullptr;
    fluent::StrongBodyLabel *label_16 = nullptr;
    // No object name: the member is the only handle to it.
    fluent::IndeterminateProgressRing *spinner = nullptr;

    void setupUi(QWidget *Form);
    void retranslateUi(QWidget *Form);
};
