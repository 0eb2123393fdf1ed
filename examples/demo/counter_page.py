"""The demo's page: a counter, a background job with a progress bar and an About
dialog, beside the panel of input controls."""

from __future__ import annotations

import asyncio
import time
from dataclasses import dataclass

import controls_panel
import demo_release
import tavo

# Steps of the background job and the pause between them.
JOB_STEPS = 40
JOB_STEP_SECONDS = 0.05
# Every this many counts the page celebrates with a snack bar.
MILESTONE = 10


@dataclass(frozen=True)
class About:
    python: str
    updater: str | None
    active_version: str | None

    def lines(self) -> list[str]:
        lines = [f"Python {self.python}", f"tavo protocol {tavo.PROTOCOL_VERSION}"]
        lines.append(f"tavo_updater {self.updater}" if self.updater else "tavo_updater is not installed")
        if self.active_version:
            lines.append(f"App bundle {self.active_version}")
        return lines


def build(page: tavo.Page, about: About) -> None:
    page.title = "corvane demo"
    count = tavo.Text("0", size=48, weight=tavo.FontWeight.BOLD, color=demo_release.ACCENT)
    job_status = tavo.Text("No job has run yet.")
    job_progress = tavo.ProgressBar(value=0, width=320)

    def change_count(step: int) -> None:
        value = 0 if step == 0 else int(count.value) + step
        count.value = str(value)
        if step > 0 and value % MILESTONE == 0:
            page.show_dialog(tavo.SnackBar(tavo.Text(f"{value}! Keep going."), open=True))
        page.update()

    async def run_job() -> None:
        job_button.disabled = True
        started = time.monotonic()
        for step in range(1, JOB_STEPS + 1):
            await asyncio.sleep(JOB_STEP_SECONDS)
            job_progress.value = step / JOB_STEPS
            job_status.value = f"Working… {round(100 * step / JOB_STEPS)}%"
            page.update()
        job_status.value = f"Done in {time.monotonic() - started:.1f} s."
        job_button.disabled = False
        page.update()

    def show_about(_event: tavo.ControlEvent) -> None:
        dialog = tavo.AlertDialog(
            title=tavo.Text("About this app", weight=tavo.FontWeight.BOLD),
            content=tavo.Column([tavo.Text(line) for line in about.lines()]),
            actions=[tavo.FilledButton("Close", on_click=lambda _: page.close_dialog(dialog))],
        )
        page.show_dialog(dialog)

    job_button = tavo.FilledButton("Run a job", on_click=lambda _: page.run_task(run_job))
    counter = tavo.Column(
        [
            tavo.Text("Counter", size=28, weight=tavo.FontWeight.BOLD, color=demo_release.ACCENT),
            count,
            tavo.Row(
                [
                    tavo.FilledButton("−1", on_click=lambda _: change_count(-1)),
                    tavo.FilledButton("+1", on_click=lambda _: change_count(1)),
                    tavo.FilledButton("Reset", on_click=lambda _: change_count(0)),
                ],
                alignment=tavo.MainAxisAlignment.CENTER,
            ),
            job_progress,
            job_status,
            tavo.Row(
                [job_button, tavo.FilledButton("About", on_click=show_about)],
                alignment=tavo.MainAxisAlignment.CENTER,
            ),
            tavo.Text(f"Version {demo_release.VERSION}", size=16, color=demo_release.ACCENT),
            tavo.Text(" · ".join(about.lines()), size=12, color="#666666"),
        ],
        horizontal_alignment=tavo.CrossAxisAlignment.CENTER,
        spacing=16,
    )
    page.add(
        tavo.Container(
            content=tavo.Row([counter, controls_panel.build(page)], spacing=48),
            expand=True,
            alignment=tavo.Alignment.CENTER,
            padding=24,
        )
    )
