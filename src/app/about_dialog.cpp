#include "app/about_dialog.h"

#include "app/app_title.h"
#include "app/fonts.h"
#include "platform/error.h"
#include "platform/jpeg_codec.h"
#include "shell/launcher.h"

#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace zandrel::app {

namespace {

// The dialog's face at a fixed pixel height, so nothing grows with the
// screen's dots per inch.
QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A lowered vertical line drawn along the right edge of its box.
class Bevel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(width() - 2, 0, width() - 2, height() - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }
};

// Text that acts as a link: a pointing hand over it, and a click runs an
// action.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent)
        , onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

QLabel* textAt(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    label->setAlignment(alignment);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// Left-aligned texts size themselves to their text, as the layout's labels
// did: the box given is what the designer's face needed, and a wider
// stand-in face must not cut off the telephone number or the address.
void growToFit(QLabel* label)
{
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

QPushButton* buttonAt(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, 91, 25);
    // Enter presses the focused button, and there is no default button.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

} // namespace

TfrmAbout::TfrmAbout(shell::Launcher& launcher, QWidget* mainWindow)
    : QDialog(mainWindow,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , launcher_(launcher)
{
    setObjectName(QStringLiteral("frmAbout"));
    setModal(true);
    setFixedSize(441, 268);
    setSizeGripEnabled(false);

    installFontSubstitutes();
    const QString song = QStringLiteral("宋体");
    setFont(pixelFont(song, 12));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Light));
    pal.setColor(QPalette::Button, pal.color(QPalette::Light));
    setPalette(pal);
    setAutoFillBackground(true);

    Image2 = textAt(this, "Image2", {}, 19, 11, 86, 94);
    const RgbImage logo = DecodeJpeg(std::string_view(logoJpeg().constData(), size_t(logoJpeg().size())));
    const QImage picture(logo.rgb.data(), logo.width, logo.height, logo.width * 3, QImage::Format_RGB888);
    Image2->setPixmap(QPixmap::fromImage(picture)); // copies the pixels

    auto* bevel = new Bevel(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setGeometry(104, 8, 17, 313);

    lblProduct = textAt(this, "lblProduct", QStringLiteral("Zandrel"), 142, 36, 291, 21, Qt::AlignHCenter | Qt::AlignTop);
    lblProduct->setFont(pixelFont(QStringLiteral("楷体_GB2312"), 21, true));
    lblVersion = textAt(this, "lblVersion", tr("(Tools Edition Build 1.36)"), 136, 68, 297, 12,
        Qt::AlignHCenter | Qt::AlignTop);

    btnSysInfo = buttonAt(this, "btnSysInfo", tr("System &information"), 336, 139);
    Label5 = textAt(this, "Label5", tr("Support: %1").arg(supportTelephone()), 142, 164, 132, 12);
    btnClose = buttonAt(this, "btnClose", tr("&Close"), 336, 171);

    Label3 = new LinkLabel(QStringLiteral("Email:") + supportEmail(), this, [this] { Label3Click(); });
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(143, 182, 152, 14);
    Label3->setFocusPolicy(Qt::NoFocus);
    QFont linkFont = pixelFont(QStringLiteral("Times New Roman"), 11);
    linkFont.setStyleHint(QFont::Serif);
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette linkPalette = Label3->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(linkPalette);

    growToFit(Label5);
    growToFit(Label3);
    growToFit(textAt(this, "StaticText1", tr("Warning: this software is protected by copyright law and international treaties."), 143, 206, 268, 16));
    growToFit(textAt(this, "StaticText2", tr("Copying or distributing all or part of it without permission"), 143, 224, 292, 16));
    growToFit(textAt(this, "StaticText3", tr("brings civil and criminal liability."), 143, 243, 292, 16));

    setTabOrder(btnSysInfo, btnClose);
    btnSysInfo->setFocus();

    connect(btnSysInfo, &QPushButton::clicked, this, [this] { btnSysInfoClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmAbout::supportTelephone()
{
    return QStringLiteral("400-810-2004");
}

QString TfrmAbout::supportEmail()
{
    return QStringLiteral("support@zandrel.example");
}

QByteArray TfrmAbout::logoJpeg()
{
    QFile file(QStringLiteral(":/zandrel/about_logo.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::CannotRead, {file.fileName().toStdString(), file.errorString().toStdString()},
                    "The About dialog's logo is missing from the program's resources");
    return file.readAll();
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close this dialog; only its button and the window's
    // close command do.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAbout::FormShow()
{
    setWindowTitle(tr("About %1").arg(applicationTitle()));
}

void TfrmAbout::btnSysInfoClick()
{
    // The outcome is not looked at: whatever the desktop shows of its own
    // accord is all the user sees, and the dialog stays as it is.
    const QString tool = shell::findSystemInformationTool(launcher_);
    if (!tool.isEmpty())
        launcher_.execute(tool);
}

void TfrmAbout::Label3Click()
{
    launcher_.execute(QStringLiteral("mailto:") + supportEmail());
}

void showAboutDialog(shell::Launcher& launcher, QWidget* mainWindow)
{
    auto dialog = std::make_unique<TfrmAbout>(launcher, mainWindow);
    dialog->exec();
}

} // namespace zandrel::app
