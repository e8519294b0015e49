#include "kit/widgets/time_picker_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

namespace kit {

namespace {

constexpr int kVisibleRows = 5;
constexpr int kRowHeight = 36;

QListWidget* makeWheel(int count, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setUniformItemSizes(true);
  list->setFixedSize(76, kVisibleRows * kRowHeight + 4);
  for (int i = 0; i < count; ++i) {
    auto* item = new QListWidgetItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), list);
    item->setTextAlignment(Qt::AlignCenter);
    item->setSizeHint(QSize(60, kRowHeight));
  }
  return list;
}

int selectedRow(const QListWidget* list) {
  const int row = list->currentRow();
  return row < 0 ? 0 : row;
}

}  // namespace

TimePickerDialog::TimePickerDialog(QTime initial, const QString& helpText, QWidget* parent) : QDialog(parent) {
  const QString help = helpText.isEmpty() ? QStringLiteral("选择时间") : helpText;
  setWindowTitle(help);

  help_ = new QLabel(help, this);
  help_->setTextFormat(Qt::PlainText);
  help_->setObjectName(QStringLiteral("timePickerHelp"));
  display_ = new QLabel(this);
  display_->setTextFormat(Qt::PlainText);
  display_->setAlignment(Qt::AlignCenter);
  display_->setObjectName(QStringLiteral("timePickerDisplay"));

  hours_ = makeWheel(24, this);
  minutes_ = makeWheel(60, this);
  hours_->setAccessibleName(QStringLiteral("小时"));
  minutes_->setAccessibleName(QStringLiteral("分钟"));
  auto* colon = new QLabel(QStringLiteral(":"), this);
  colon->setAlignment(Qt::AlignCenter);
  colon->setObjectName(QStringLiteral("timePickerColon"));

  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  confirm_ = new QPushButton(QStringLiteral("确定"), this);
  cancel_->setFocusPolicy(Qt::TabFocus);
  confirm_->setFocusPolicy(Qt::TabFocus);
  cancel_->setAutoDefault(false);
  confirm_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);

  auto* wheels = new QHBoxLayout;
  wheels->addStretch();
  wheels->addWidget(hours_);
  wheels->addWidget(colon);
  wheels->addWidget(minutes_);
  wheels->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(help_);
  layout->addWidget(display_);
  layout->addLayout(wheels);
  layout->addLayout(buttons);

  auto changed = [this] {
    refreshDisplay();
    emit timeChanged(time());
  };
  connect(hours_, &QListWidget::currentRowChanged, this, changed);
  connect(minutes_, &QListWidget::currentRowChanged, this, changed);
  // Enter on a wheel confirms, as it does anywhere else in the dialog.
  connect(hours_, &QListWidget::itemActivated, this, &QDialog::accept);
  connect(minutes_, &QListWidget::itemActivated, this, &QDialog::accept);

  restyle();
  setTime(initial.isValid() ? initial : QTime(0, 0));
  hours_->setFocus();
}

QTime TimePickerDialog::time() const { return QTime(selectedRow(hours_), selectedRow(minutes_)); }

void TimePickerDialog::setTime(QTime time) {
  if (!time.isValid()) return;
  hours_->setCurrentRow(time.hour());
  minutes_->setCurrentRow(time.minute());
  refreshDisplay();
  centreSelection();
}

void TimePickerDialog::setAccentColor(const QColor& color) {
  accent_ = color;
  restyle();
}

void TimePickerDialog::refreshDisplay() { display_->setText(time().toString(QStringLiteral("HH:mm"))); }

void TimePickerDialog::centreSelection() {
  for (QListWidget* list : {hours_, minutes_}) {
    if (QListWidgetItem* item = list->currentItem()) list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
  }
}

void TimePickerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  centreSelection();  // the lists know their viewport height only now
}

void TimePickerDialog::restyle() {
  const QString accent = accent_.name();
  setStyleSheet(QStringLiteral(
                    "QLabel#timePickerHelp { font-size: 12px; }"
                    "QLabel#timePickerDisplay { font-size: 34px; color: %1; }"
                    "QLabel#timePickerColon { font-size: 22px; }"
                    "QListWidget { font-size: 18px; border: none; background: transparent; outline: none; }"
                    "QListWidget::item { border-radius: 6px; }"
                    "QListWidget::item:selected { background: %1; color: white; }")
                    .arg(accent));
}

QFuture<std::optional<QTime>> TimePickerDialog::pick(QWidget* parent, QTime initial, const QString& helpText) {
  struct State {
    QPromise<std::optional<QTime>> promise;
    bool settled = false;
    void settle(std::optional<QTime> value) {
      if (settled) return;
      settled = true;
      promise.addResult(value);
      promise.finish();
    }
  };
  auto state = std::make_shared<State>();
  state->promise.start();
  QFuture<std::optional<QTime>> future = state->promise.future();

  auto* dialog = new TimePickerDialog(initial, helpText, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [state, dialog](int result) {
    state->settle(result == QDialog::Accepted ? std::optional<QTime>(dialog->time()) : std::nullopt);
  });
  // Deleted without finishing (its parent went away): answer nothing rather
  // than leave the caller waiting for ever.
  QObject::connect(dialog, &QObject::destroyed, [state] { state->settle(std::nullopt); });
  dialog->open();
  return future;
}

}  // namespace kit
