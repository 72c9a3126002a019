#pragma once

#include <QPixmap>
#include <QWidget>

namespace postern {

// The banner area of the progress window. It stands in for the service's animation: told to show an address,
// it draws the program's own banner with the slogan; it opens no connection. Until then it is blank.
class BannerView final : public QWidget {
    Q_OBJECT
public:
    explicit BannerView(QWidget* parent = nullptr);

    void navigate(const QString& address, const QString& slogan);
    void clear();
    QString address() const { return m_address; }
    QString slogan() const { return m_slogan; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
    QString m_slogan;
    QPixmap m_picture;
};

} // namespace postern
