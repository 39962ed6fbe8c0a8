// VelkoNode's main window (class VelkoNodeWnd): its creation order, layout
// of the chat log and input, the 80 ms timer, question and warning boxes, the
// header band with the loading bar, and the shutdown order.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class QMessageBox;

namespace vn {

class ChatLogWidget;

class MainWindow : public QWidget {
  public:
    MainWindow();
    ~MainWindow() override;

    ChatLogWidget* chat_log() const { return chat_log_; }
    QLineEdit* message_input() const { return input_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void create_children();
    void install_hooks();
    void layout_main();
    void apply_colours();
    bool ask(int kind, const QString& title, const QString& text);
    void destroy_frame();

    ChatLogWidget* chat_log_ = nullptr;
    QLineEdit* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* channel_caption_ = nullptr;
    QLabel* channel_name_ = nullptr;
    QLabel* balance_caption_ = nullptr;
    QLabel* balance_value_ = nullptr;
    QLabel* version_label_ = nullptr;
    QTimer timer_;
    QPointer<QMessageBox> open_box_;
    bool destroyed_ = false;
};

}  // namespace vn
