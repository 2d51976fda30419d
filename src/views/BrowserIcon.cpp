/*
 * Finds the icon of an installed browser through the application locator and draws it in a label,
 * in colour or in grey. browserIcon reads the entry's icon as a file path or a theme name,
 * browserIconLabel draws it at a fixed size, and greyscaled strips the colour while keeping the
 * alpha.
 */
#include "views/BrowserIcon.h"

#include "platform/ApplicationLocator.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

namespace plovermantle {

QIcon browserIcon(const QString &bundleId)
{
    const std::optional<InstalledApplication> app = applicationLocator().find(bundleId);
    if (!app || app->icon.isEmpty())
        return {};
    const QString &icon = app->icon;
    // An absolute path that no longer exists gives a null icon and does not fall back to a theme
    // lookup.
    if (QDir::isAbsolutePath(icon))
        return QFileInfo::exists(icon) ? QIcon(icon) : QIcon();
    return QIcon::fromTheme(icon);
}

QLabel *browserIconLabel(const QString &bundleId, int size, bool greyscale, QWidget *parent)
{
    const QIcon icon = browserIcon(bundleId);
    if (icon.isNull())
        return nullptr;
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // Without a parent the pixmap is drawn at ratio 1; with one, at the parent's device pixel
    // ratio, so a 16-point label on a 2× screen gets a 32-pixel pixmap.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
    label->setPixmap(greyscale ? greyscaled(pixmap) : pixmap);
    label->setScaledContents(true);
    return label;
}

QPixmap greyscaled(const QPixmap &pixmap)
{
    // Converting to ARGB32 lets each scan line be read as QRgb values whatever the source format;
    // qGray weighs red, green and blue into one level, and the alpha is copied unchanged.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    // The result keeps the source's device pixel ratio, so it is drawn at the same size in points.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

} // namespace plovermantle
