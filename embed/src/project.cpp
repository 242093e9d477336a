// QelEmbedProject: the description of the UI program that a view runs, its
// entry-point arguments and the GPU renderer switch. Main thread only; a
// view copies what it needs when it is created.
#include "qel_embed.h"

struct _QelEmbedProject {
    GObject parent_instance;
    char** arguments; // null-terminated, never NULL
    gboolean gpu_renderer;
};

G_DEFINE_TYPE(QelEmbedProject, qel_embed_project, G_TYPE_OBJECT)

static void qel_embed_project_finalize(GObject* object)
{
    QelEmbedProject* self = QEL_EMBED_PROJECT(object);
    g_strfreev(self->arguments);
    G_OBJECT_CLASS(qel_embed_project_parent_class)->finalize(object);
}

static void qel_embed_project_class_init(QelEmbedProjectClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = qel_embed_project_finalize;
}

static void qel_embed_project_init(QelEmbedProject* self)
{
    self->arguments = g_new0(char*, 1);
    self->gpu_renderer = TRUE;
}

QelEmbedProject* qel_embed_project_new(void)
{
    return QEL_EMBED_PROJECT(g_object_new(QEL_EMBED_TYPE_PROJECT, nullptr));
}

void qel_embed_project_set_arguments(QelEmbedProject* project, const char* const* arguments)
{
    g_return_if_fail(QEL_EMBED_IS_PROJECT(project));
    static const char* const kNone[] = {nullptr};
    char** copy = g_strdupv(const_cast<char**>(arguments != nullptr ? arguments : kNone));
    g_strfreev(project->arguments);
    project->arguments = copy;
}

const char* const* qel_embed_project_get_arguments(QelEmbedProject* project)
{
    g_return_val_if_fail(QEL_EMBED_IS_PROJECT(project), nullptr);
    return project->arguments;
}

void qel_embed_project_set_gpu_renderer(QelEmbedProject* project, gboolean enabled)
{
    g_return_if_fail(QEL_EMBED_IS_PROJECT(project));
    project->gpu_renderer = enabled ? TRUE : FALSE;
}

gboolean qel_embed_project_get_gpu_renderer(QelEmbedProject* project)
{
    g_return_val_if_fail(QEL_EMBED_IS_PROJECT(project), TRUE);
    return project->gpu_renderer;
}
