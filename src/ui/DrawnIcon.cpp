// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DrawnIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <optional>
#include <utility>

namespace ui {

namespace {

// An icon is asked for a handful of sizes (a tray's, a window's, a screen's ratio): more means something asks for
// every size there is, and the renders start afresh rather than pile up.
constexpr qsizetype rendersKept = 16;

class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(QString file) : m_file(std::move(file)) {}

    QIconEngine* clone() const override { return new DrawnIconEngine(m_file); }
    QString key() const override { return QStringLiteral("tarnova-drawn"); }
    // Whether the file is there, without reading it: asking only this loads no image code.
    bool isNull() override { return !QFileInfo::exists(m_file); }

    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        const QSize natural = naturalSize();
        return natural.isValid() ? natural.scaled(size, Qt::KeepAspectRatio) : size;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize drawn = actualSize(size, mode, state);
        if (drawn.isEmpty())
            return {};
        const quint64 key = (quint64(mode) << 48) | (quint64(drawn.width()) << 24) | quint64(drawn.height());
        auto found = m_renders.constFind(key);
        if (found != m_renders.constEnd() && found->devicePixelRatio() == scale)
            return *found;
        QPixmap pixmap =
            mode == QIcon::Normal ? render(drawn) : styled(mode, scaledPixmap(size, QIcon::Normal, state, scale));
        pixmap.setDevicePixelRatio(scale);
        if (m_renders.size() >= rendersKept)
            m_renders.clear();
        m_renders.insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        QRect target(QPoint(), pixmap.deviceIndependentSize().toSize());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, pixmap);
    }

private:
    QSize naturalSize()
    {
        if (!m_natural)
            m_natural = QImageReader(m_file).size();
        return *m_natural;
    }

    QPixmap render(const QSize& size) const
    {
        QImageReader reader(m_file);
        reader.setScaledSize(size);
        return QPixmap::fromImage(reader.read());
    }

    // A disabled or selected look, as the style draws it for any icon.
    static QPixmap styled(QIcon::Mode mode, const QPixmap& normal)
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app == nullptr)
            return normal;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, normal, &option);
    }

    QString m_file;
    std::optional<QSize> m_natural;
    QHash<quint64, QPixmap> m_renders;
};

} // namespace

QIcon drawnIcon(const QString& file)
{
    return QIcon(new DrawnIconEngine(file));
}

} // namespace ui
