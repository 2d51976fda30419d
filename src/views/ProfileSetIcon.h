#pragma once

#include <QString>
#include <QWidget>

class QPainter;

namespace plovermantle {

// A round 16 × 16 badge naming one profile set by the number in its name.
// It only draws: clicks and help texts belong to the view that holds it.
class ProfileSetIcon : public QWidget {
    Q_OBJECT
public:
    ProfileSetIcon(const QString &name, bool isActive, QWidget *parent = nullptr);

    // All decimal digits of `name`, in order; without any, its first
    // character ("Set 12" gives "12", "Work" gives "W").
    static QString label(const QString &name);

    const QString &name() const { return m_name; }
    bool isActive() const { return m_isActive; }
    void setActive(bool isActive);

    static constexpr int kSize = 16;
    // The colour of a badge's circle, this one's or the global one's.
    static QColor fill(bool isActive, const QPalette &palette);
    // Draws the badge in `box` (kSize square), for views that paint their rows.
    static void paint(QPainter &painter, const QRect &box, const QString &name, bool isActive, const QPalette &palette,
                      const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    bool m_isActive;
};

// The 18 × 18 badge that stands for all profile sets together.
class GlobalSetIcon : public QWidget {
    Q_OBJECT
public:
    explicit GlobalSetIcon(bool isActive, QWidget *parent = nullptr);

    bool isActive() const { return m_isActive; }
    void setActive(bool isActive);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isActive;
};

} // namespace plovermantle
