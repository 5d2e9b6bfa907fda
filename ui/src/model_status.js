// The banner above the chat: the chat model's status from `model-status` events and
// `get_model_status`, with a retry when loading failed, and the model-update notice.
import { invoke, listen, errorText, isMissingCommand } from "./bridge.js";
import { el, clear } from "./dom.js";
import { handPlacementHint, isDownloadFailure } from "./model_failure.js";

const MB = 1024 * 1024;

function describe(status, tier) {
  switch (status?.state) {
    case "loading":
      return { kind: "info", text: "Модель загружается…" };
    case "downloading": {
      const done = Math.floor((status.downloaded ?? 0) / MB);
      const total = status.total ? ` из ${Math.floor(status.total / MB)}` : "";
      const percent = status.total ? ` — ${Math.round(status.percent ?? 0)}%` : "";
      return { kind: "info", text: `Скачивается модель: ${done}${total} МБ${percent}`, percent: status.percent };
    }
    case "ready":
      return { kind: "ready", text: "Модель готова к работе." };
    case "failed":
      if (isDownloadFailure(status.error)) return { kind: "error", text: handPlacementHint(tier), detail: status.error };
      return { kind: "error", text: `Модель не загрузилась: ${status.error ?? "причина неизвестна"}` };
    default:
      return { kind: "info", text: "Состояние модели неизвестно." };
  }
}

export function createModelStatus(onChange) {
  const banner = el("div", { class: "banner", role: "status", "data-testid": "model-status" });
  const update = el("div", { class: "banner update", hidden: true, "data-testid": "model-update" });
  let current = { state: "loading" };
  let tier = "small";

  // The tier in use names the file to place by hand; the settings can change it, so it is
  // asked afresh for every failure shown.
  async function refreshTier() {
    try {
      const state = await invoke("get_model_tier_state");
      if (state?.current && state.current !== tier) {
        tier = state.current;
        if (current?.state === "failed") render();
      }
    } catch {
      // Without the tier the small tier's file name is shown.
    }
  }

  function render() {
    const view = describe(current, tier);
    clear(banner);
    banner.dataset.state = current?.state ?? "unknown";
    banner.className = `banner ${view.kind}`;
    banner.append(el("span", { "data-testid": "model-status-text" }, view.text));
    if (current?.state === "downloading" && current.total)
      banner.append(el("progress", { max: "100", value: String(Math.round(current.percent ?? 0)) }));
    if (current?.state === "failed")
      banner.append(el("button", { type: "button", onclick: retry }, "Повторить"));
    if (view.detail)
      banner.append(el("details", { class: "detail" }, el("summary", {}, "Подробности"), el("code", {}, view.detail)));
    onChange?.(current);
  }

  async function retry() {
    try {
      await invoke("retry_model_load");
    } catch (error) {
      current = { state: "failed", error: errorText(error) };
      render();
    }
  }

  function showUpdate(version) {
    clear(update);
    update.hidden = false;
    update.append(
      el("span", {}, "Доступна новая версия модели."),
      el("button", { type: "button", onclick: applyUpdate }, "Обновить"),
      el("button", { type: "button", class: "secondary", onclick: () => (update.hidden = true) }, "Позже"),
    );
    update.dataset.version = version ?? "";
  }

  async function applyUpdate() {
    update.hidden = true;
    try {
      await invoke("update_model");
    } catch (error) {
      clear(update);
      update.hidden = false;
      update.append(el("span", {}, `Обновление не удалось: ${errorText(error)}`));
    }
  }

  listen("model-status", (status) => {
    current = status;
    render();
    if (status?.state === "failed") refreshTier();
  });
  listen("model-update-available", showUpdate);

  async function refresh() {
    try {
      current = await invoke("get_model_status");
    } catch (error) {
      current = { state: "failed", error: errorText(error) };
    }
    render();
    if (current?.state === "failed") refreshTier();
    try {
      const pending = await invoke("get_model_update");
      if (pending) showUpdate(pending);
    } catch (error) {
      // Without the update commands there is simply nothing to offer.
      if (!isMissingCommand(error)) console.warn("get_model_update:", error);
    }
  }

  render();
  return { banner, update, refresh, status: () => current };
}
