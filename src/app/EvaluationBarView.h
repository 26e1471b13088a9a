// The evaluation bar of the Data panel: composed on an off-screen picture and copied to the
// control in one operation.
#pragma once

#include <QPixmap>
#include <QWidget>

// Tells a screen reader the bar's percent as its value (Qt knows nothing of a plain widget's);
// once per application.
void InstallEvaluationBarAccessibility();

class EvaluationBarView : public QWidget {
    Q_OBJECT
public:
    explicit EvaluationBarView(QWidget* parent = nullptr);

    // Composes the bar for `percent` of predicted and shows it.
    void draw(double percent);
    double percent() const { return percent_; }
    // Segments in the last picture composed.
    int segments() const { return segments_; }
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void compose();
    double percent_ = 0;
    int segments_ = 0;
    QPixmap picture_;
};
