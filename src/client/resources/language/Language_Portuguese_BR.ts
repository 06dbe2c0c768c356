<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Configuração de patrulha</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Predefinição</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Nome da predefinição</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Tempo de patrulha</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Velocidade de patrulha</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Adicionar</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Excluir</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Sair</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicação de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Encerrar intercomunicação de voz</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Falha ao iniciar a intercomunicação de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproduzir áudio da câmera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Parar áudio da câmera</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vídeo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD do canal</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD de hora</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproduzir áudio da câmera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Parar áudio da câmera</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Predefinição</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Patrulha</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Padrão</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Recolher</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Canal</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expandir</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Foco</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Íris</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Velocidade PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Controle PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Patrulha</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Nº</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Nome da patrulha</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Definir</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Chamar</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>A configuração de patrulha está vazia; adicione primeiro as predefinições!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Predefinição</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Nome da predefinição</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Definir</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Chamar</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Limpar</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>O número da predefinição não pode ficar vazio</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>O nome da predefinição não pode ficar vazio</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Padrão</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Nº</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Chamar</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Nome do padrão</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Parar gravação</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Iniciar gravação</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Fluxo</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Placa</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>Captura concluída</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Falha na captura</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Cancelar ampliação</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Controle PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Exibir regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capturar</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicação de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Encerrar intercomunicação de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproduzir áudio da câmera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Parar áudio da câmera</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Dissuasão com um clique</translation>
    </message>
</context>
</TS>
