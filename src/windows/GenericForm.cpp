#include "windows/GenericForm.h"

#include "platform/Seams.h"

void GenericForm::showText(const QString& text)
{
    GenericForm* form = instance();
    form->setText(text);
    platform::modal().showModal(form);
}
