#pragma once
// Observable values: every write notifies, even one that keeps the value, so a watcher (the
// layout refresh, a check box, a menu entry) always sees the latest state.

#include <QObject>
#include <QString>

namespace tessik {

class BoolVar : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ get WRITE set NOTIFY written)

  public:
    explicit BoolVar(QObject* parent = nullptr) : QObject(parent) {}
    bool get() const { return m_value; }
    void set(bool value)
    {
        m_value = value;
        emit written(value);
    }

  signals:
    void written(bool value);

  private:
    bool m_value = false;
};

class StringVar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ get WRITE set NOTIFY written)

  public:
    explicit StringVar(QObject* parent = nullptr) : QObject(parent) {}
    const QString& get() const { return m_value; }
    void set(const QString& value)
    {
        m_value = value;
        emit written(value);
    }

  signals:
    void written(const QString& value);

  private:
    QString m_value;
};

}  // namespace tessik
