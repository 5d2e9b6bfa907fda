// The banner above the chat: the chat model's status from `model-status` events and
// `get_model_status`, with a retry when loading failed, and the model-update notice. It also
// tells the chat whether an answer can come now, and why not.
import { invoke, listen, errorText, isMissingCommand } from "./bridge.js";
import { el, clear } from "./dom.js";
import { explainError } from "./errors.js";
import { handPlacementHint, isDownloadFailure } from "./model_failure.js";

const MB = 1024 * 1024;
// Progress comes at least every 8 MiB; this long without any means the download stalls.
const STALL_MS = 20000;

function describe(status, tier, stalled) {
  switch (status?.state) {
    case "loading":
      return { kind: "info", text: "Модель загружается…" };
    case "downloading": {
      const done = Math.floor((status.downloaded ?? 0) / MB);
      const total = status.total ? ` из ${Math.floor(status.total / MB)}` : "";
      const percent = status.total ? ` — ${Math.round(status.percent ?? 0)}%` : "";
      const text = `Скачивается модель: ${done}${total} МБ${percent}`;
      if (stalled)
        return { kind: "error", text: `${text}. Загрузка остановилась: данные не приходят больше ${STALL_MS / 1000} с. Проверьте подключение к интернету.` };
      return { kind: "info", text };
    }
    case "ready":
      return { kind: "ready", text: "Модель готова к работе." };
    case "failed": {
      if (isDownloadFailure(status.error)) return { kind: "error", text: handPlacementHint(tier), detail: status.error };
      const explained = explainError(status.error ?? "причина неизвестна");
      return { kind: "error", text: `Модель не загрузилась. ${explained.text}`, detail: explained.detail };
    }
    default:
      return { kind: "info", text: "Состояние модели неизвестно." };
  }
}

export function createModelStatus({ whileIdle = (change) => change() } = {}) {
  const banner = el("div", { class: "banner", role: "status", "data-testid": "model-status" });
  const update = el("div", { class: "banner update", hidden: true, "data-testid": "model-update" });
  let current = { state: "loading" };
  let tier = "small";
  let stalled = false;
  let stallTimer = 0;
  // A model loaded for an answer leaves the status at loading; once an answer came, the
  // model is evidently there.
  let answered = false;
  const watchers = new Set();
  const sizes = {}; // bytes of each tier's model file, as a download announced them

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

  function effective() {
    return current?.state === "loading" && answered ? { state: "ready" } : current;
  }

  function render() {
    const shown = effective();
    const view = describe(shown, tier, stalled);
    clear(banner);
    banner.dataset.state = shown?.state ?? "unknown";
    if (stalled) banner.dataset.stalled = "true";
    else delete banner.dataset.stalled;
    banner.className = `banner ${view.kind}`;
    banner.append(el("span", { "data-testid": "model-status-text" }, view.text));
    if (shown?.state === "downloading" && shown.total)
      banner.append(el("progress", { max: "100", value: String(Math.round(shown.percent ?? 0)) }));
    if (shown?.state === "failed")
      banner.append(el("button", { type: "button", onclick: retry }, "Повторить"));
    if (view.detail)
      banner.append(el("details", { class: "detail" }, el("summary", {}, "Подробности"), el("code", {}, view.detail)));
    for (const watch of watchers) watch(availability());
  }

  function set(status) {
    current = status ?? { state: "unknown" };
    if (current.state !== "loading") answered = false;
    clearTimeout(stallTimer);
    stalled = false;
    if (current.state === "downloading" && current.total) {
      if (!sizes[tier]) refreshTier().then(() => (sizes[tier] = current.total ?? sizes[tier]));
      else sizes[tier] = current.total;
    }
    if (current.state === "downloading")
      stallTimer = setTimeout(() => {
        stalled = true;
        render();
      }, STALL_MS);
    render();
    if (current.state === "failed") refreshTier();
  }

  // {ready, reason}: whether a question can be answered now, and what to do while not.
  function availability() {
    switch (effective()?.state) {
      case "ready":
        return { ready: true, reason: "" };
      case "downloading":
        return { ready: false, reason: "Модель ещё скачивается — вопрос можно будет задать, когда загрузка закончится." };
      case "loading":
        return { ready: false, reason: "Модель загружается — подождите немного." };
      case "failed":
        return { ready: false, reason: "Модель не загрузилась — посмотрите, что случилось, над чатом и нажмите «Повторить»." };
      default:
        return { ready: false, reason: "Состояние модели неизвестно — подождите немного." };
    }
  }

  async function retry() {
    try {
      await invoke("retry_model_load");
    } catch (error) {
      set({ state: "failed", error: errorText(error) });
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
      await whileIdle(() => invoke("update_model"));
    } catch (error) {
      clear(update);
      update.hidden = false;
      update.append(el("span", {}, `Обновление не удалось. ${explainError(error).text}`));
    }
  }

  listen("model-status", set);
  listen("model-update-available", showUpdate);

  async function refresh() {
    try {
      set(await invoke("get_model_status"));
    } catch (error) {
      set({ state: "failed", error: errorText(error) });
    }
    try {
      const pending = await invoke("get_model_update");
      if (pending) showUpdate(pending);
    } catch (error) {
      // Without the update commands there is simply nothing to offer.
      if (!isMissingCommand(error)) console.warn("get_model_update:", error);
    }
  }

  render();
  return {
    banner,
    update,
    refresh,
    status: () => current,
    knownSize: (which) => sizes[which] ?? null,
    availability,
    onAvailability(watch) {
      watchers.add(watch);
      watch(availability());
    },
    // The chat saw a piece of an answer: the model is there, whatever the status says.
    answerArrived() {
      if (answered) return;
      answered = true;
      if (current?.state === "loading") render();
    },
  };
}
