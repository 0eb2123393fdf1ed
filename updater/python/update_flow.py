# The in-app update flow: `attach`. Carried inside the module as text and run
# in the module's namespace when it is imported, after `Updater` is bound,
# with postponed evaluation of annotations (so the annotation texts are what
# introspection reports). It binds `attach` and nothing else; it has no
# docstring, which would become the module's.
#
# asyncio and the UI package are imported when `attach` runs: a headless
# program that never calls it needs neither. The updater's methods are looked
# up on the object at each call, so a subclass that overrides them is honoured.

from tavo_updater import Callable, UpdateError, Updater


def attach(page, updater: Updater, on_ready: Callable[[], None]) -> None:
    import asyncio

    import tavo

    def centred(*controls):
        return tavo.Container(
            content=tavo.Column(list(controls), horizontal_alignment=tavo.CrossAxisAlignment.CENTER),
            expand=True,
            alignment=tavo.Alignment.CENTER,
        )

    def restart_or_hint(_=None):
        if not updater.restart():
            page.show_dialog(tavo.AlertDialog(content=tavo.Text("Tutup lalu buka lagi aplikasi.")))

    async def install(info, forced=False):
        progress = tavo.ProgressBar(value=0)
        text = tavo.Text("Mengunduh pembaruan\u2026")
        # An optional install prepares the same view under its own title but
        # never shows it: the app's page stays usable while it downloads.
        view = centred(tavo.Text("Pembaruan wajib" if forced else "Memperbarui aplikasi"), text, progress)
        if forced:
            page.controls.clear()
            page.add(view)
            page.update()

        # Runs on the download's worker thread, once per chunk.
        def report(done, total):
            if total:
                progress.value = min(1, done / total)
            page.update()

        try:
            await asyncio.to_thread(updater.download_and_install, report)
        except UpdateError as error:
            text.value = str(error)
            if forced:
                view.content.controls.append(
                    tavo.FilledButton("Coba lagi", on_click=lambda _: page.run_task(install, info, True))
                )
            else:
                page.show_dialog(tavo.SnackBar(content=tavo.Text(str(error)), open=True))
        else:
            text.value = "Pembaruan siap digunakan."
            restart_button = tavo.FilledButton("Mulai ulang", on_click=restart_or_hint)
            if forced:
                view.content.controls.append(restart_button)
            else:
                page.show_dialog(
                    tavo.AlertDialog(content=tavo.Text("Pembaruan siap digunakan."), actions=[restart_button])
                )
        page.update()

    async def ready():
        info = await asyncio.to_thread(updater.check)
        if info.force:
            if info.hot_update and info.bundle_url:
                await install(info, True)
                return

            async def open_installer(_=None):
                if info.installer_url:
                    await tavo.UrlLauncher().launch_url(info.installer_url)

            download = tavo.FilledButton("Unduh versi terbaru", on_click=lambda _: page.run_task(open_installer))
            page.controls.clear()
            page.add(
                centred(
                    tavo.Text("Pembaruan wajib"),
                    tavo.Text("Silakan unduh versi terbaru untuk melanjutkan."),
                    download,
                )
            )
            page.update()
            return
        on_ready()
        if info.update_available:
            page.show_dialog(
                tavo.SnackBar(
                    content=tavo.Text(f"Versi {info.latest_version} tersedia"),
                    action="Perbarui",
                    on_action=lambda _: page.run_task(install, info),
                    open=True,
                )
            )

    page.run_task(ready)
