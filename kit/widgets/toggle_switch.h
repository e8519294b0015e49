#pragma once
// An on/off switch: a rounded track with a round thumb that sits right when
// on. It is a checkable button, so clicks, Space (when focused), toggled(bool)
// and setChecked behave as with any QAbstractButton; setChecked from code
// emits toggled too, as buttons do.
#include <QAbstractButton>
#include <QColor>

namespace kit {

class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);

  struct Colors {
    QColor onTrack{0x8B, 0x3A, 0x2E};   // seal red
    QColor onThumb{0xF7, 0xF2, 0xE7};   // paper
    QColor offTrack{0xEF, 0xE7, 0xD5};  // raised paper
    QColor offThumb{0x6B, 0x61, 0x54};  // faded ink
    QColor offOutline{0x6B, 0x61, 0x54};
  };
  void setColors(const Colors& colors);
  const Colors& colors() const { return colors_; }
  // Shorthands for the two colours callers change most.
  void setOnTrackColor(const QColor& color);
  void setOnThumbColor(const QColor& color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Where the thumb is drawn, for tests and for owners that overlay it.
  QRectF thumbRect() const;
  QRectF trackRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  Colors colors_;
};

}  // namespace kit
