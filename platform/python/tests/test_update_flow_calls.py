"""The in-app update flow drives the page with a fixed set of calls; this plays them
in its order (mandatory install, failure, retry, success, restart hint)."""

import asyncio
import threading

import tavo


def _mandatory_update_page(downloads):
    def main(page):
        async def install(info, forced=False):
            progress = tavo.ProgressBar(value=0)
            text = tavo.Text("Mengunduh pembaruan…")
            view = tavo.Container(
                content=tavo.Column(
                    [tavo.Text("Pembaruan wajib"), text, progress],
                    horizontal_alignment=tavo.CrossAxisAlignment.CENTER,
                ),
                expand=True,
                alignment=tavo.Alignment.CENTER,
            )
            if forced:
                page.controls.clear()
                page.add(view)
                page.update()

            def report(done, total):
                if total:
                    progress.value = min(1, done / total)
                page.update()

            try:
                await asyncio.to_thread(downloads.pop(0), report)
            except RuntimeError as error:
                text.value = str(error)
                view.content.controls.append(
                    tavo.FilledButton("Coba lagi", on_click=lambda _: page.run_task(install, info, True))
                )
            else:
                text.value = "Pembaruan siap digunakan."
                view.content.controls.append(tavo.FilledButton("Mulai ulang", on_click=restart_or_hint))
            page.update()

        def restart_or_hint(_=None):
            page.show_dialog(tavo.AlertDialog(content=tavo.Text("Tutup lalu buka lagi aplikasi.")))

        page.run_task(install, "info", True)

    return main


def test_the_update_flow_calls_work_from_the_loop_and_from_the_download_thread(start_app):
    failing_may_finish = threading.Event()

    def failing(report):
        report(10, None)  # no size announced: the bar stays where it is
        failing_may_finish.wait(10)
        raise RuntimeError("Unduhan gagal.")

    def succeeding(report):
        for done in range(0, 1001, 100):
            report(done, 1000)

    _, client = start_app(_mandatory_update_page([failing, succeeding]))
    client.register()
    client.wait_until(lambda: client.texts() == ["Pembaruan wajib", "Mengunduh pembaruan…"])
    (container,) = client.find("Container", expand=True, alignment="center")
    assert client.tree[0]["children"]["controls"] == [container["id"]]
    assert client.find("ProgressBar")[0]["props"] == {"value": 0}

    failing_may_finish.set()
    client.wait_until(lambda: client.find("FilledButton", text="Coba lagi"))
    assert client.texts() == ["Pembaruan wajib", "Unduhan gagal."]

    first_view = container["id"]
    client.click("Coba lagi")
    client.wait_until(lambda: client.find("FilledButton", text="Mulai ulang"))
    (container,) = client.find("Container")
    assert container["id"] != first_view
    assert client.texts() == ["Pembaruan wajib", "Pembaruan siap digunakan."]
    assert client.find("ProgressBar")[0]["props"] == {"value": 1}

    client.click("Mulai ulang")
    client.wait_until(lambda: client.find("AlertDialog", open=True))
    assert client.texts()[-1] == "Tutup lalu buka lagi aplikasi."
