#pragma once

#include <client/widgets/Dialog.h>

class ComboBox;
class Label;
class QTableWidget;

// The modal editor of one cruise path's points. Its result is 1 when the
// path has points, else 0.
class CruiseCfgDialog : public Dialog
{
    Q_OBJECT
public:
    CruiseCfgDialog(int channel, int path, QWidget *parent);

    // Fills the choices from the camera's presets and loads the points;
    // false when the preset list could not be read (the editor then has
    // nothing to offer and is not run).
    bool loadChoices();
    void setVisible(bool visible) override;
    void loadCruisePoints();

    QTableWidget *table() const { return mPointTable; }
    ComboBox *presetNoCombo() const { return mPresetNoCombo; }
    ComboBox *presetNameCombo() const { return mPresetNameCombo; }
    ComboBox *dwellCombo() const { return mDwellCombo; }
    ComboBox *speedCombo() const { return mSpeedCombo; }
    int pointCount() const { return mPointCount; }

    static constexpr int maxPoints = 32;

private slots:
    void addBtnClicked();
    void deleteBtnClicked();

protected:
    void closeBtnClicked() override;

private:
    ComboBox *addChoice(class QHBoxLayout *row, const QString &text, Label **label);

    const int mChannel;
    const int mPath;
    int mPointCount = 0;
    bool mLoaded = false;
    QTableWidget *mPointTable = nullptr;
    Label *mPresetNoLabel = nullptr;
    Label *mPresetNameLabel = nullptr;
    ComboBox *mPresetNoCombo = nullptr;
    ComboBox *mPresetNameCombo = nullptr;
    ComboBox *mDwellCombo = nullptr;
    ComboBox *mSpeedCombo = nullptr;
};
