#include "oemid/gui/SetOEMID.h"

#include "Vantry.h"

#include <QVBoxLayout>

SetOEMID::SetOEMID(QWidget *parent)
    : QWidget(parent, Qt::Dialog)
{
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    m_layout = new QVBoxLayout(this);
}

SetOEMID::~SetOEMID()
{
    SdkCleanup();
}

void SetOEMID::readOemidSource()
{
}
