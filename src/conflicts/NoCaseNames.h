#pragma once
// A set of names matched without regard to case, as if each name and each name looked up were
// lower-cased with platform::lower1252 first, but without making those copies: a check puts
// every unit's names in such sets, and a copy per name cost more than the rest of the work.
// The set refers to the text it was given, which must stay unchanged while the set is used.
// Looking up from several threads at once is safe once it is filled.
#include <QSet>
#include <QString>
#include <QStringView>

namespace conflicts {

class NoCaseNames {
public:
    void reserve(qsizetype size) { m_names.reserve(size); }
    void insert(const QString& name) { m_names.insert(Key{name}); }
    void insert(QString&&) = delete; // a name that would not outlive the set
    bool contains(QStringView name) const { return m_names.contains(Key{name}); }
    qsizetype size() const { return m_names.size(); }

private:
    struct Key {
        QStringView text;
        bool operator==(const Key& other) const;
    };
    friend size_t qHash(const Key& key, size_t seed);

    QSet<Key> m_names;
};

} // namespace conflicts
