/*
 * Builds the login form's widget tree: a picture beside a stack of two pages, one for entry and
 * one shown while a login runs. setupUi creates the widgets, hands them to layouts and leaves
 * their pointers in members, through which LoginWindow reads and changes them; Qt's parent chain
 * deletes them with the form. The texts are set by retranslateUi, which uses those pointers and so
 * can run only once the tree is complete. LoginWindow switches pages by number, so the order in
 * which they are added matters.
 */
#include "login/ui_form.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "core/resources.h"
#include "fluent/check_box.h"
#include "fluent/combo_box.h"
#include "fluent/label.h"
#include "fluent/line_edit.h"
#include "fluent/progress_ring.h"
#include "fluent/push_buttons.h"
#include "fluent/strong_body_label.h"

void Ui_Form::setupUi(QWidget *Form)
{
    // The picture comes from the resource bundle; registering it twice is harmless.
    register_resources();

    Form->setObjectName(QStringLiteral("Form"));
    Form->resize(750, 500);
    Form->setMinimumSize(QSize(700, 500));
    // The picture's 838 px plus the 360-px entry column, by the picture's height.
    Form->setMaximumSize(QSize(1198, 1024));

    horizontalLayout = new QHBoxLayout(Form);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // No margins and no spacing, so the picture reaches the window's edges and touches the entry
    // column.
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    label = new QLabel(Form);
    label->setText(QString());
    label->setPixmap(QPixmap(QStringLiteral(":/tamk/images/background.jpg")));
    // Holds only until LoginWindow::initWindows, which turns scaling off and leaves it to
    // resizeEvent to supply a pixmap fitted to the label.
    label->setScaledContents(true);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);

    stackedWidget = new QStackedWidget(Form);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));

    // The entry page.
    page = new QWidget();
    // The page is made without a parent; stackedWidget takes ownership when it is added below. The
    // same goes for page_2.
    page->setObjectName(QStringLiteral("page"));
    horizontalLayout_2 = new QHBoxLayout(page);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    widget = new QWidget(page);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // A fresh QSizePolicy has this flag off, so the widget's own setting is carried over before
    // the policy is replaced.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
    widget->setMinimumSize(QSize(360, 0));
    // Equal minimum and maximum widths pin the column at 360 px, of which the 30-px side margins
    // leave 300 for the fields. 16777215 is Qt's limit for a widget's size, so the height stays
    // free.
    widget->setMaximumSize(QSize(360, 16777215));
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setSpacing(8);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(30, 0, 30, 0);

    // This spacer and its twin after the button share the spare height, which keeps the entries
    // vertically centred.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label_10 = new fluent::SubtitleLabel(widget);
    label_10->setObjectName(QStringLiteral("label_10"));
    verticalLayout->addWidget(label_10);

    widget_3 = new QWidget(widget);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    // Stays empty: it only adds the 15-px gap below the greeting.
    horizontalLayout_3 = new QHBoxLayout(widget_3);
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 15);
    verticalLayout->addWidget(widget_3, 0, Qt::AlignLeft);

    label_12 = new fluent::BodyLabel(widget);
    QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Preferred);
    fixed.setHorizontalStretch(0);
    fixed.setVerticalStretch(0);
    fixed.setHeightForWidth(label_12->sizePolicy().hasHeightForWidth());
    label_12->setSizePolicy(fixed);
    label_12->setObjectName(QStringLiteral("label_12"));
    verticalLayout->addWidget(label_12);

    comboBox = new fluent::ComboBox(widget);
    // Two blank entries take indexes 0 and 1. retranslateUi fills in their texts by index, so an
    // entry added or removed here needs the same change there.
    comboBox->addItem(QString());
    comboBox->addItem(QString());
    comboBox->setObjectName(QStringLiteral("comboBox"));
    verticalLayout->addWidget(comboBox);

    label_14 = new fluent::BodyLabel(widget);
    label_14->setObjectName(QStringLiteral("label_14"));
    verticalLayout->addWidget(label_14);

    lineEdit_10 = new fluent::LineEdit(widget);
    lineEdit_10->setClearButtonEnabled(true);
    lineEdit_10->setObjectName(QStringLiteral("lineEdit_10"));
    verticalLayout->addWidget(lineEdit_10);

    label_13 = new fluent::BodyLabel(widget);
    label_13->setObjectName(QStringLiteral("label_13"));
    verticalLayout->addWidget(label_13);

    lineEdit_9 = new fluent::PasswordLineEdit(widget);
    lineEdit_9->setEchoMode(QLineEdit::Password);
    lineEdit_9->setClearButtonEnabled(true);
    lineEdit_9->setObjectName(QStringLiteral("lineEdit_9"));
    verticalLayout->addWidget(lineEdit_9);

    checkBox_3 = new fluent::CheckBox(widget);
    // LoginWindow's constructor loads the stored name and password only if this box is ticked, so
    // this default is what makes the prefill happen at each start.
    checkBox_3->setChecked(true);
    checkBox_3->setObjectName(QStringLiteral("checkBox_3"));
    verticalLayout->addWidget(checkBox_3);

    pushButton_3 = new fluent::PrimaryPushButton(widget);
    pushButton_3->setObjectName(QStringLiteral("pushButton_3"));
    verticalLayout->addWidget(pushButton_3);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    horizontalLayout_2->addWidget(widget);
    // Added first, so it has index 0 and is the page shown at the start. LoginWindow goes back to
    // it when an attempt fails.
    stackedWidget->addWidget(page);

    // The busy page.
    page_2 = new QWidget();
    page_2->setObjectName(QStringLiteral("page_2"));
    horizontalLayout_4 = new QHBoxLayout(page_2);
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);

    widget_2 = new QWidget(page_2);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    verticalLayout_4 = new QVBoxLayout(widget_2);
    verticalLayout_4->setSpacing(30);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label_15 = new fluent::SubtitleLabel(widget_2);
    label_15->setScaledContents(true);
    label_15->setObjectName(QStringLiteral("label_15"));
    verticalLayout_4->addWidget(label_15);

    label_16 = new fluent::StrongBodyLabel(widget_2);
    label_16->setObjectName(QStringLiteral("label_16"));
    verticalLayout_4->addWidget(label_16, 0, Qt::AlignHCenter);

    // Made on the form; the layout hands it to widget_2.
    spinner = new fluent::IndeterminateProgressRing(Form);
    verticalLayout_4->addWidget(spinner, 0, Qt::AlignHCenter);

    verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // With an alignment given, widget_2 keeps its preferred width and sits in the middle instead
    // of filling the page.
    horizontalLayout_4->addWidget(widget_2, 0, Qt::AlignHCenter);
    // Index 1, which login_from selects just before it starts the worker.
    stackedWidget->addWidget(page_2);

    horizontalLayout->addWidget(stackedWidget);

    retranslateUi(Form);
    // Matches slots of the form named like on_pushButton_3_clicked to child widgets by object
    // name, so it must follow the naming above. LoginWindow connects that button itself; a slot
    // with such a name would run in addition.
    QMetaObject::connectSlotsByName(Form);
}

void Ui_Form::retranslateUi(QWidget *Form)
{
    // Looks texts up in the context "Form". Where no translation is installed, the source text
    // itself comes back, so these literals are then what the user sees.
    const auto tr = [](const char *text) { return QCoreApplication::translate("Form", text); };
    // LoginWindow sets APP_NAME as the title after setupUi; calling this method again later would
    // put "Form" back.
    Form->setWindowTitle(tr("Form"));
    label_10->setText(tr("Hi，欢迎使用岚枢律动"));
    label_12->setText(tr("服务器"));
    comboBox->setItemText(0, tr("岚枢数据分析服务器"));
    comboBox->setItemText(1, tr("岚枢服务器2"));
    label_14->setText(tr("用户名"));
    lineEdit_10->setPlaceholderText(tr("example@example.com"));
    label_13->setText(tr("密码"));
    lineEdit_9->setPlaceholderText(tr("••••••••••••"));
    checkBox_3->setText(tr("记住密码"));
    pushButton_3->setText(tr("登录"));
    label_15->setText(tr("Hi，欢迎使用岚枢律动"));
    label_16->setText(tr("登录中"));
}
