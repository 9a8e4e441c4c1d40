#pragma once

#include "core/SysObject.h"
#include "ui/UiExport.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QPainter;
class TFlexControl;
class TFlexPicture;

// One named property of a control. A change goes through SetValue, which compares first and then
// tells the owner (TFlexControl::PropChanged), so subclasses react to every change in one place.
class VESKORA_UI_EXPORT TFlexProp {
public:
    TFlexProp(TFlexControl* owner, QString name);
    virtual ~TFlexProp();
    TFlexProp(const TFlexProp&) = delete;
    TFlexProp& operator=(const TFlexProp&) = delete;

    const QString& Name() const { return m_name; }
    TFlexControl* Owner() const { return m_owner; }
    // The value as the map file stores it.
    virtual QVariant Value() const = 0;
    // Takes a stored value; a value of the wrong kind raises EReadError.
    virtual void SetValue(const QVariant& value) = 0;
    // Whether the map stores it unless the control says otherwise (TFlexControl::PropStored).
    bool Stored() const { return m_stored; }
    void SetStored(bool stored) { m_stored = stored; }

protected:
    void Changed();

private:
    TFlexControl* m_owner;
    QString m_name;
    bool m_stored = true;
};

class VESKORA_UI_EXPORT TFlexIntProp : public TFlexProp {
public:
    TFlexIntProp(TFlexControl* owner, QString name, qint32 value = 0);
    qint32 Get() const { return m_value; }
    void Set(qint32 value);
    QVariant Value() const override { return m_value; }
    void SetValue(const QVariant& value) override;

private:
    qint32 m_value;
};

class VESKORA_UI_EXPORT TFlexBoolProp : public TFlexProp {
public:
    TFlexBoolProp(TFlexControl* owner, QString name, bool value = false);
    bool Get() const { return m_value; }
    void Set(bool value);
    QVariant Value() const override { return m_value; }
    void SetValue(const QVariant& value) override;

private:
    bool m_value;
};

class VESKORA_UI_EXPORT TFlexStrProp : public TFlexProp {
public:
    TFlexStrProp(TFlexControl* owner, QString name, QString value = {});
    const QString& Get() const { return m_value; }
    void Set(const QString& value);
    QVariant Value() const override { return m_value; }
    void SetValue(const QVariant& value) override;

private:
    QString m_value;
};

// An enumeration: a value and the texts of its items (already in the operator's language).
class VESKORA_UI_EXPORT TFlexStateProp : public TFlexProp {
public:
    TFlexStateProp(TFlexControl* owner, QString name, QStringList items = {}, qint32 value = 0);
    qint32 Get() const { return m_value; }
    void Set(qint32 value);
    const QStringList& Items() const { return m_items; }
    void SetItems(const QStringList& items) { m_items = items; }
    // The item text of the value, empty outside the items.
    QString Text() const { return m_items.value(m_value); }
    QVariant Value() const override { return m_value; }
    void SetValue(const QVariant& value) override;

private:
    QStringList m_items;
    qint32 m_value;
};

// The link of a control to a system object by its id (-1: none). While linked it listens to the
// object's status: a status change calls UpdateState, the object going away unlinks and calls
// LinkChanged, and so does a new id. Objects are found in the host's object list.
class VESKORA_UI_EXPORT TFlexLinkProp : public TFlexProp, public ISysObjectListener {
public:
    TFlexLinkProp(TFlexControl* owner, QString name);
    ~TFlexLinkProp() override;

    qint32 LinkId() const { return m_id; }
    void SetLinkId(qint32 id);
    // The linked object, none while unlinked or while the id is not in the list.
    TCustomSysObject* Object() const { return m_object; }
    // Looks the id up again (the host's objects were reloaded); LinkChanged follows when the object
    // found differs.
    void Relink();
    // Which objects may be linked; none allows every object.
    std::function<bool(TCustomSysObject*)> Accept;
    std::function<void()> UpdateState;
    std::function<void()> LinkChanged;

    QVariant Value() const override { return m_id; }
    void SetValue(const QVariant& value) override;
    void SysObjectNotify(TCustomSysObject* sender, int action) override;

private:
    void Attach(TCustomSysObject* object);
    qint32 m_id = -1;
    TCustomSysObject* m_object = nullptr;
};

// A picture with a grid of frames (columns × rows); GetImgRect gives a frame in the picture's
// pixels. Stored as the picture file's bytes.
class VESKORA_UI_EXPORT TPictureProp : public TFlexProp {
public:
    TPictureProp(TFlexControl* owner, QString name);
    ~TPictureProp() override;

    TFlexPicture& Picture() const { return *m_picture; }
    bool IsLoaded() const;
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    void SetColumns(int columns);
    void SetRows(int rows);
    QRect GetImgRect(int frame) const;
    // Draws the whole picture into target (the kit's drawing; frames are a subclass's matter).
    virtual void Draw(QPainter& painter, const QRectF& target) const;
    // Clears the picture and tells the owner even when it was empty already, so the control
    // repaints from whatever it draws without a picture.
    void ClearNotify();
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;

    // The mask colour and whether it is used: a raster picture without alpha shows the map through
    // pixels of that colour.
    quint32 MaskColor = 0xFFFFFF;
    bool Masked = false;

private:
    std::unique_ptr<TFlexPicture> m_picture;
    int m_columns = 1;
    int m_rows = 1;
};

// The ordered property list of a control.
class VESKORA_UI_EXPORT TFlexPropList {
public:
    TFlexPropList() = default;
    ~TFlexPropList();
    TFlexPropList(const TFlexPropList&) = delete;
    TFlexPropList& operator=(const TFlexPropList&) = delete;

    template <typename P, typename... A> P* Add(A&&... args) {
        auto prop = std::make_unique<P>(std::forward<A>(args)...);
        P* raw = prop.get();
        m_props.push_back(std::move(prop));
        return raw;
    }
    int Count() const { return int(m_props.size()); }
    TFlexProp* At(int index) const { return m_props.at(size_t(index)).get(); }
    TFlexProp* Find(const QString& name) const;
    int IndexOf(const TFlexProp* prop) const;

private:
    std::vector<std::unique_ptr<TFlexProp>> m_props;
};
